// The command channel's display-free rules.
#include "platform/shell/channel.hpp"

#include "platform/shell/call_errors.hpp"

#include <algorithm>
#include <exception>

namespace vellumark::shell {

// Covers a page's command call from arrival to reply: testing for our own origin, turning a
// request into a name, JSON arguments and bytes, choosing who handles it, and encoding the answer.
// route_command_call uses parse_service_address to tell service names from application commands,
// and reports refusals and exceptions through the call's responder. OnceResponder holds the one
// piece of shared state, an atomic flag that lets a single answer through. encode_answer then
// turns that answer into a response whose headers tell the page how to read it.
bool is_app_origin_uri(std::string_view uri) {
  if (uri.substr(0, APP_ORIGIN.size()) != APP_ORIGIN) {
    return false;
  }
  std::string_view rest = uri.substr(APP_ORIGIN.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

Result<ChannelRequest> parse_channel_request(std::string_view path, std::string_view content_type,
                                             std::string_view args_header, std::vector<std::uint8_t> body) {
  if (path.substr(0, INVOKE_PREFIX.size()) != INVOKE_PREFIX) {
    return make_error("not a command call");
  }
  ChannelRequest request;
  // `path` is already percent-decoded by the caller.
  request.name = std::string(path.substr(INVOKE_PREFIX.size()));
  if (request.name.empty()) {
    return make_error("command call without a name");
  }
  // Parameters are cut off before comparing, so "application/json; charset=utf-8" counts as
  // "application/json". Without a semicolon, find gives npos and substr keeps the whole text.
  std::string_view type = content_type.substr(0, content_type.find(';'));
  std::string args_text;
  // Raw bytes fill the whole body here, so the arguments have to come from the header; in the JSON
  // case the body is the arguments and request.body stays empty.
  if (type == "application/octet-stream") {
    Result<std::string> decoded = percent_decode(args_header);
    if (!decoded) {
      return make_error("malformed Shell-Args header");
    }
    args_text = std::move(*decoded);
    request.body = std::move(body);
  } else if (type == "application/json" || type.empty()) {
    args_text.assign(body.begin(), body.end());
  } else {
    return make_error("unsupported content type " + std::string(content_type));
  }
  if (!args_text.empty()) {
    // With exceptions turned off, bad JSON comes back as a discarded value, which has to be tested
    // before anything else is asked of it.
    Json args = Json::parse(args_text, nullptr, false);
    if (args.is_discarded()) {
      return make_error("the arguments of " + request.name + " are not JSON");
    }
    // A JSON null means no arguments, so handlers see an empty object just as they do when the
    // text is empty.
    if (args.is_null()) {
      args = Json::object();
    }
    if (!args.is_object()) {
      return make_error("the arguments of " + request.name + " are not a JSON object");
    }
    request.args = std::move(args);
  }
  return request;
}

SchemeResponse encode_answer(CommandAnswer answer) {
  SchemeResponse response;
  // A failed command still gets status 200; the Shell-Answer header is what marks it as an error.
  response.status = 200;
  response.reason = "OK";
  switch (answer.kind) {
    case CommandAnswer::Kind::value: {
      // Invalid UTF-8 in a text must not turn a reply into an exception.
      std::string text = answer.value.dump(-1, ' ', false, Json::error_handler_t::replace);
      response.headers = {{"Content-Type", "application/json"}, {"Shell-Answer", "json"}};
      response.body.assign(text.begin(), text.end());
      break;
    }
    case CommandAnswer::Kind::bytes:
      response.headers = {{"Content-Type", "application/octet-stream"}, {"Shell-Answer", "bytes"}};
      response.body = std::move(answer.bytes);
      break;
    case CommandAnswer::Kind::error:
      response.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Shell-Answer", "error"}};
      response.body.assign(answer.error.begin(), answer.error.end());
      break;
  }
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

// Both returned views point into `name`, so the text must outlive the address and stay unchanged
// while it is used. Without a bar, "plugin:fs" gives the service "fs" and an empty command.
std::optional<ServiceAddress> parse_service_address(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (name.substr(0, prefix.size()) != prefix) {
    return std::nullopt;
  }
  std::string_view rest = name.substr(prefix.size());
  std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) {
    return ServiceAddress{rest, {}};
  }
  return ServiceAddress{rest.substr(0, bar), rest.substr(bar + 1)};
}

OnceResponder::OnceResponder(std::string command, std::function<void(CommandAnswer)> deliver)
    : command_(std::move(command)), deliver_(std::move(deliver)) {}

OnceResponder::~OnceResponder() {
  // exchange returns the old flag, so of several threads only the one that saw false delivers; the
  // destructor takes part in the same contest as respond.
  if (!answered_.exchange(true)) {
    deliver_(CommandAnswer::of_error(dropped_call_text(command_)));
  }
}

void OnceResponder::respond(CommandAnswer answer) {
  if (!answered_.exchange(true)) {
    deliver_(std::move(answer));
  }
}

void route_command_call(const std::vector<Service>& services, const ServiceGuard& guard,
                        const CommandHandler& handler, CommandCall call) {
  // This copy keeps the responder usable in the catch blocks even if a handler moves it out of
  // `call`. It also puts off the error for a dropped call until routing has returned.
  const std::shared_ptr<Responder> responder = call.responder;
  try {
    if (std::optional<ServiceAddress> address = parse_service_address(call.name)) {
      // The permission set is asked first, so a refused call learns nothing of which services exist.
      if (guard) {
        if (Status allowed = guard(call); !allowed) {
          responder->reject(allowed.error().message);
          return;
        }
      }
      auto service = std::find_if(services.begin(), services.end(),
                                  [&](const Service& s) { return s.name == address->service; });
      // A service registered without a callable is reported as not found, since calling an empty
      // std::function would throw.
      if (service == services.end() || !service->call) {
        responder->reject(service_not_found_text(address->service));
        return;
      }
      service->call(address->command, call);
      return;
    }
    if (!handler || !handler(call)) {
      responder->reject(command_not_found_text(call.name));
    }
  } catch (const std::exception& failure) {
    responder->reject(call.name + " failed: " + failure.what());
  } catch (...) {
    responder->reject(call.name + " failed");
  }
}

std::string dropped_call_text(std::string_view command) {
  return "Command " + std::string(command) + " ended without an answer";
}

std::string service_not_found_text(std::string_view service) {
  return "plugin " + std::string(service) + " not found";
}

}  // namespace vellumark::shell
