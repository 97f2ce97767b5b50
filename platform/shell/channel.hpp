// The command channel's rules that need no display: how a call arrives on the custom protocol,
// where it is routed, how its one answer is delivered and encoded.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/shell/asset_responder.hpp"
#include "platform/shell/command_call.hpp"
#include "platform/shell/service.hpp"

namespace vellumark::shell {

// The origin of our own pages; the only one the channel and the bootstrap serve.
inline constexpr std::string_view APP_ORIGIN = "vellumark://localhost";
inline constexpr std::string_view APP_SCHEME = "vellumark";
// Reserved paths on our own scheme; the web export has no such folder.
inline constexpr std::string_view INVOKE_PREFIX = "/__shell__/invoke/";
inline constexpr std::string_view ASSET_PREFIX = "/__shell__/asset/";

// True when `uri` is a page of our own origin (and not, say, "vellumark://localhost.evil/").
bool is_app_origin_uri(std::string_view uri);

// A call as the page sends it: POST INVOKE_PREFIX + the percent-encoded name; the body is the
// JSON argument object ("application/json"), or bytes ("application/octet-stream") with the
// arguments percent-encoded in the "Shell-Args" header.
struct ChannelRequest {
  std::string name;
  Json args = Json::object();
  std::vector<std::uint8_t> body;
};

Result<ChannelRequest> parse_channel_request(std::string_view path, std::string_view content_type,
                                             std::string_view args_header, std::vector<std::uint8_t> body);

// The reply to a call: status 200 with "Shell-Answer" telling the page how to read the body
// ("json", "bytes" or "error").
SchemeResponse encode_answer(CommandAnswer answer);

// "plugin:fs|read_file" -> {"fs", "read_file"}; nothing for an application command.
struct ServiceAddress {
  std::string_view service;
  std::string_view command;
};
std::optional<ServiceAddress> parse_service_address(std::string_view name);

// A Responder that hands the first answer to `deliver` and drops the rest; destroyed without
// an answer, it delivers an error so that the page's promise settles.
class OnceResponder final : public Responder {
 public:
  OnceResponder(std::string command, std::function<void(CommandAnswer)> deliver);
  ~OnceResponder() override;
  OnceResponder(const OnceResponder&) = delete;
  OnceResponder& operator=(const OnceResponder&) = delete;

  void respond(CommandAnswer answer) override;

 private:
  std::string command_;
  std::function<void(CommandAnswer)> deliver_;
  std::atomic<bool> answered_{false};
};

// Hands a call to its service ("plugin:NAME|CMD", after `guard`) or to the application's
// handler; every way it can fail ends in exactly one rejection of the call.
void route_command_call(const std::vector<Service>& services, const ServiceGuard& guard,
                        const CommandHandler& handler, CommandCall call);

std::string dropped_call_text(std::string_view command);
std::string service_not_found_text(std::string_view service);

}  // namespace vellumark::shell
