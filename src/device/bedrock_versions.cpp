// Reading the version list into its records, and the download that feeds it.
#include "src/device/bedrock_versions.hpp"

#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "bedrock_versions_url.hpp"
#include "src/channel_args/json_cursor.hpp"

namespace vellumark {
namespace {

// Downloads a JSON version list and hands on its Windows part, or an error whose text names the
// stage that failed. get_bedrock_windows_versions chooses the address and the shared client,
// send_bedrock_versions_request sends the GET, and the response then passes through body reading
// and parse_bedrock_versions_file before `done` sees a result. For parsing, a record is described
// by a list of Field entries whose callbacks write straight into the output struct, all of them
// advancing the same JsonCursor. fetch_bedrock_windows_versions takes the same path but blocks
// until the answer is there.
Error not_configured() {
  return make_error(
      "Failed to fetch Minecraft versions: no version-list address is configured "
      "(set VELLUMARK_BEDROCK_VERSIONS_URL)");
}

// One expected member of a record. `read` has to consume the member's whole value, since
// read_record looks for a separator or closing bracket right after it. `seen` serves the object
// form only, to find repeated and missing members; the array form goes by position.
struct Field {
  std::string_view name;
  std::function<Status(JsonCursor&)> read;
  bool seen = false;
};

// A record may be an object (members in any order, unknown ones read over) or an array of
// its fields in order.
Status read_record(JsonCursor& cursor, std::string_view record_name, std::vector<Field>& fields) {
  const std::string expected = fmt::format("struct {}", record_name);
  auto next = cursor.peek();
  if (!next) return cursor.fail_eof("a value");

  if (*next == '[') {
    cursor.take();
    // Each successful way out pairs this with leave(). The error returns do not, because an error
    // is passed up through every reader and ends the parse.
    if (Status s = cursor.enter(); !s) return s;
    auto invalid_length = [&](std::size_t count) {
      return cursor.fail(fmt::format("invalid length {}, expected {} with {} element{}", count, expected,
                                     fields.size(), fields.size() == 1 ? "" : "s"));
    };
    // Each element is read by the field at its position. For the two fields of
    // BedrockWindowsVersions, ["1.0"] reads the first, meets "]" at i = 1 and fails with "invalid
    // length 1, expected struct BedrockWindowsVersions with 2 elements".
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) {
        next = cursor.peek();
        if (!next) return cursor.fail_eof("a list");
        cursor.take();
        if (*next == ']') return invalid_length(i);
        if (*next != ',') return cursor.fail("expected `,` or `]`");
      }
      next = cursor.peek();
      if (!next) return cursor.fail_eof("a list");
      if (*next == ']') {
        cursor.take();
        // At i = 0 the list is simply empty; later a comma has just been taken, so a "]" here
        // follows that comma.
        return i == 0 ? invalid_length(0) : cursor.fail("trailing comma");
      }
      if (Status s = fields[i].read(cursor); !s) return s;
    }
    next = cursor.peek();
    if (!next) return cursor.fail_eof("a list");
    cursor.take();
    // A further element is an error here, whereas an unknown member of an object is read over: a
    // position has no name to tell it apart by.
    if (*next == ',') return cursor.fail("trailing characters");
    if (*next != ']') return cursor.fail("expected `,` or `]`");
    cursor.leave();
    return ok_status();
  }

  if (*next != '{') return cursor.fail_invalid_type(expected);
  cursor.take();
  if (Status s = cursor.enter(); !s) return s;
  next = cursor.peek();
  if (!next) return cursor.fail_eof("an object");
  // An empty object still goes on to the check for missing fields, which then names the first
  // entry of `fields`.
  if (*next == '}') {
    cursor.take();
  } else {
    while (true) {
      next = cursor.peek();
      if (!next) return cursor.fail_eof("an object");
      if (*next != '"') {
        cursor.take();
        return cursor.fail("key must be a string");
      }
      auto key = cursor.read_string();
      if (!key) return key.error();
      next = cursor.peek();
      if (!next) return cursor.fail_eof("an object");
      cursor.take();
      if (*next != ':') return cursor.fail("expected `:`");
      Field* field = nullptr;
      for (Field& candidate : fields) {
        if (candidate.name == *key) field = &candidate;
      }
      if (field == nullptr) {
        // The value has to be consumed even though it is not wanted, or the cursor would not stand
        // at the next "," or "}". Unknown names are not recorded, so they may repeat.
        if (Status s = cursor.skip_value(); !s) return s;
      } else {
        // Tested before reading, so a repeated member cannot overwrite the value already stored.
        if (field->seen) return cursor.fail(fmt::format("duplicate field `{}`", field->name));
        if (Status s = field->read(cursor); !s) return s;
        field->seen = true;
      }
      next = cursor.peek();
      if (!next) return cursor.fail_eof("an object");
      cursor.take();
      if (*next == '}') break;
      if (*next != ',') return cursor.fail("expected `,` or `}`");
      // If the text ends after the comma this comparison is false, and the top of the loop reports
      // the end of input.
      if (cursor.peek() == '}') {
        cursor.take();
        return cursor.fail("trailing comma");
      }
    }
  }
  cursor.leave();
  // Runs after the closing brace, as members may come in any order. With several missing, the
  // first in the order of `fields` is reported, whatever the order in the text.
  for (const Field& field : fields) {
    if (!field.seen) return cursor.fail(fmt::format("missing field `{}`", field.name));
  }
  return ok_status();
}

Status read_text(JsonCursor& cursor, std::string& out) {
  auto next = cursor.peek();
  if (!next) return cursor.fail_eof("a value");
  if (*next != '"') return cursor.fail_invalid_type("a string");
  auto text = cursor.read_string();
  if (!text) return text.error();
  out = std::move(*text);
  return ok_status();
}

// Items go into `out` as they are read, so after an error it may hold part of the list;
// parse_bedrock_versions_file then returns the error and drops the whole record.
Status read_text_list(JsonCursor& cursor, std::vector<std::string>& out) {
  auto next = cursor.peek();
  if (!next) return cursor.fail_eof("a value");
  if (*next != '[') return cursor.fail_invalid_type("a sequence");
  cursor.take();
  if (Status s = cursor.enter(); !s) return s;
  out.clear();
  // An empty list is valid and has to be caught here, because the loop below expects an item
  // before it accepts a "]".
  if (cursor.peek() == ']') {
    cursor.take();
    cursor.leave();
    return ok_status();
  }
  while (true) {
    std::string item;
    if (Status s = read_text(cursor, item); !s) return s;
    out.push_back(std::move(item));
    next = cursor.peek();
    if (!next) return cursor.fail_eof("a list");
    cursor.take();
    if (*next == ']') break;
    if (*next != ',') return cursor.fail("expected `,` or `]`");
    if (cursor.peek() == ']') {
      cursor.take();
      return cursor.fail("trailing comma");
    }
  }
  cursor.leave();
  return ok_status();
}

Status read_windows_versions(JsonCursor& cursor, BedrockWindowsVersions& out) {
  std::vector<Field> fields;
  // The order of these entries is also the element order of the array form, so swapping them would
  // change which arrays are accepted. The callbacks hold references to `out`, so `fields` must not
  // outlive this call.
  fields.push_back(Field{"stable", [&](JsonCursor& c) { return read_text(c, out.stable); }});
  fields.push_back(Field{"versions", [&](JsonCursor& c) { return read_text_list(c, out.versions); }});
  return read_record(cursor, "BedrockWindowsVersions", fields);
}

}  // namespace

Result<BedrockVersionsFile> parse_bedrock_versions_file(std::string_view text) {
  JsonCursor cursor(text);
  BedrockVersionsFile file;
  std::vector<Field> fields;
  fields.push_back(Field{"windows", [&](JsonCursor& c) { return read_windows_versions(c, file.windows); }});
  if (Status s = read_record(cursor, "BedrockVersionsFile", fields); !s) return s.error();
  if (Status s = cursor.finish(); !s) return s.error();
  return file;
}

Json bedrock_windows_versions_json(const BedrockWindowsVersions& versions) {
  Json answer = Json::object();
  answer["stable"] = versions.stable;
  answer["versions"] = versions.versions;
  return answer;
}

namespace {

// Each stage has its own opening words, so the message tells a failed request from an unreadable
// body and from text that does not parse.
Result<BedrockWindowsVersions> read_bedrock_versions_response(const Result<http::HttpResponse>& response) {
  if (!response) return make_error(fmt::format("Failed to fetch Minecraft versions: {}", response.error().message));
  auto text = http::read_body_text(*response);
  if (!text) return make_error(fmt::format("Failed to read Minecraft versions: {}", text.error().message));
  auto file = parse_bedrock_versions_file(*text);
  if (!file) return make_error(fmt::format("Failed to parse Minecraft versions: {}", file.error().message));
  return std::move(file->windows);
}

}  // namespace

void send_bedrock_versions_request(http::HttpClient& client, const BedrockVersionsRequest& request,
                                   BedrockVersionsDone done) {
  if (request.url.empty()) {
    // Without an address `done` runs right here, on the caller's thread and before this function
    // returns.
    done(not_configured());
    return;
  }
  http::HttpRequest get;
  get.url = request.url;
  get.connect_timeout = request.connect_timeout;
  get.total_timeout = request.total_timeout;
  get.keep_response_on_body_failure = true;
  get.max_redirects = BEDROCK_VERSIONS_MAX_REDIRECTS;
  // `done` moves into the callback because this function returns before the answer comes. The
  // address and timeouts were copied into `get`, so the caller's `request` may go away meanwhile.
  client.send(std::move(get), [done = std::move(done)](Result<http::HttpResponse> response) {
    done(read_bedrock_versions_response(response));
  });
}

Result<BedrockWindowsVersions> fetch_bedrock_windows_versions(http::HttpClient& client,
                                                              const BedrockVersionsRequest& request) {
  // std::function needs a callable that can be copied and a promise can only be moved, hence the
  // shared pointer; the callback's copy also keeps the promise alive until it is set.
  auto promise = std::make_shared<std::promise<Result<BedrockWindowsVersions>>>();
  auto answer = promise->get_future();
  send_bedrock_versions_request(client, request, [promise](Result<BedrockWindowsVersions> versions) {
    promise->set_value(std::move(versions));
  });
  // Blocks until the callback has run, so calling this on the client's own thread would wait for
  // an answer that only that thread can deliver.
  return answer.get();
}

std::string bedrock_versions_url() {
  // A variable that is set but empty still counts as set: it overrides the built-in address and
  // leads to the not-configured error.
  if (const char* from_environment = std::getenv("VELLUMARK_BEDROCK_VERSIONS_URL")) return from_environment;
  return BUILT_IN_BEDROCK_VERSIONS_URL;
}

void get_bedrock_windows_versions(std::function<void(Result<Json>)> done) {
  BedrockVersionsRequest request;
  request.url = bedrock_versions_url();
  // Answered before any client exists: an unconfigured build starts no network thread.
  if (request.url.empty()) return done(not_configured());

  // The client is made on the first call and shared by every later one for the whole process.
  static std::mutex client_mutex;
  static std::shared_ptr<http::HttpClient> shared_client;
  std::shared_ptr<http::HttpClient> client;
  {
    std::lock_guard lock(client_mutex);
    // The lock makes sure that two first calls at once do not each create a client. A failed
    // creation stores nothing, so the next call tries again.
    if (!shared_client) {
      auto created = http::create_http_client();
      if (!created) {
        return done(make_error(fmt::format("Failed to fetch Minecraft versions: {}", created.error().message)));
      }
      shared_client = std::move(*created);
    }
    // Taking a copy under the lock lets the request go out after the lock is released, so callers
    // do not hold each other up while sending.
    client = shared_client;
  }
  send_bedrock_versions_request(*client, request, [done = std::move(done)](Result<BedrockWindowsVersions> versions) {
    if (!versions) return done(versions.error());
    done(bedrock_windows_versions_json(*versions));
  });
}

}  // namespace vellumark
