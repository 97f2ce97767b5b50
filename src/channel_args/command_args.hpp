// Reads a command's JSON argument object by the channel's rules: required and optional keys,
// types checked, unknown keys ignored, and the exact argument error texts.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/base/result.hpp"

namespace vellumark {

// Describes a JSON value the way type mismatches are reported: "string \"x\"", "integer `5`", "null".
std::string describe_json_value(const Json& value);

class CommandArgs {
 public:
  // `args` must outlive the reader. A value that is not an object has no keys.
  CommandArgs(std::string_view command, const Json& args);

  Result<std::string> text(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;
  Result<std::optional<std::vector<std::string>>> optional_text_list(std::string_view key) const;
  // A list of objects, each holding a text under every one of `fields`: the texts of each object
  // in the order of `fields`. Further keys of an object are ignored, as further arguments are.
  Result<std::optional<std::vector<std::vector<std::string>>>> optional_text_records(
      std::string_view key, std::initializer_list<std::string_view> fields) const;

  // The argument error of this command for `key`, with `reason`.
  Error invalid(std::string_view key, std::string_view reason) const;

 private:
  const Json* find(std::string_view key) const;
  Error missing(std::string_view key) const;
  Error mismatch(std::string_view key, const Json& value, std::string_view expected) const;

  std::string command_;
  const Json& args_;
};

}  // namespace vellumark
