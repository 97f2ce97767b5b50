// One call from a page on the command channel, and the means to answer it exactly once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/json.hpp"

namespace vellumark::shell {

// A call's answer: a JSON value, raw bytes (which reach the page as an ArrayBuffer), or an
// error text (which rejects the page's promise with that text).
struct CommandAnswer {
  enum class Kind { value, bytes, error };
  Kind kind = Kind::value;
  Json value;
  std::vector<std::uint8_t> bytes;
  std::string error;

  static CommandAnswer of_value(Json value) { return {Kind::value, std::move(value), {}, {}}; }
  static CommandAnswer of_bytes(std::vector<std::uint8_t> bytes) { return {Kind::bytes, nullptr, std::move(bytes), {}}; }
  static CommandAnswer of_error(std::string error) { return {Kind::error, nullptr, {}, std::move(error)}; }
};

// Delivers the answer to the page. May be called from any thread; the shell hops to the main
// loop itself. Only the first call counts; a responder dropped unanswered rejects the call
// with a text saying so, so that no page waits forever.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void respond(CommandAnswer answer) = 0;
  void resolve(Json value) { respond(CommandAnswer::of_value(std::move(value))); }
  void reject(std::string error) { respond(CommandAnswer::of_error(std::move(error))); }
};

struct CommandCall {
  std::string name;                // "plugin:NAME|CMD" for a service, else an application command
  Json args;                       // the JSON argument object (an empty object when none was given)
  std::vector<std::uint8_t> body;  // bytes sent with the call, empty when none
  std::string window_label;        // the window whose page sent the call
  bool local_page = false;         // the page was served from the embedded assets
  std::shared_ptr<Responder> responder;
};

// The application's command handler: returns false for a name it does not handle, and the
// shell then rejects the call with "Command NAME not found".
using CommandHandler = std::function<bool(CommandCall& call)>;

}  // namespace vellumark::shell
