// A strict JSON reader that hands out one token at a time and places every failure by line and column.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace vellumark {

// Records are read by code that drives the cursor, so that a failure can name the member or
// the record it concerns. Every failure text ends with " at line L column C": the place of the
// last character read, counted from 1 (column 0 before the first character of a line).
class JsonCursor {
 public:
  static constexpr int MAX_DEPTH = 128;

  explicit JsonCursor(std::string_view text) : text_(text) {}

  // Skips white space and shows the next character without taking it; nullopt at the end.
  std::optional<char> peek();
  // Takes the next character; only after peek() showed one.
  char take();

  Error fail(std::string_view message) const;
  // The end-of-input failure of the construct being read ("a value", "an object", ...).
  Error fail_eof(std::string_view what) const;

  // Brackets count towards the nesting limit.
  Status enter();
  void leave() { --depth_; }

  // At a '"': the string's text, escapes resolved.
  Result<std::string> read_string();
  // Reads over any one value.
  Status skip_value();
  // Reads a value that is not of the type wanted and fails with "invalid type: ..., expected
  // EXPECTED"; for an array or object only its opening bracket is read.
  Error fail_invalid_type(std::string_view expected);
  // After the top-level value: only white space may follow.
  Status finish();

 private:
  Result<std::string> describe_scalar();
  Status read_literal(std::string_view word);
  Result<std::string> read_number_description();
  Status skip_object();
  Status skip_array();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 0;
  int depth_ = 0;
};

}  // namespace vellumark
