// Argument rules of the command channel.
#include "src/channel_args/command_args.hpp"

#include <fmt/format.h>

#include "platform/shell/call_errors.hpp"

namespace vellumark {
namespace {

// Quotes a text the way the mismatch descriptions show strings: escapes for quotes,
// backslashes and control characters, everything else as it is.
std::string quote_text(const std::string& text) {
  std::string quoted = "\"";
  // As unsigned char, bytes of 0x80 and more are not mistaken for control characters, so UTF-8
  // text passes through unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      case '\0': quoted += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          quoted += fmt::format("\\u{{{:x}}}", c);
        } else {
          quoted += static_cast<char>(c);
        }
    }
  }
  quoted += '"';
  return quoted;
}

// Keeps a whole floating-point number from looking like an integer in a message: 3.0 is shown as
// 3.0 and not as 3.
std::string describe_float(double value) {
  std::string text = fmt::format("{}", value);
  // A point or an exponent already marks a float, and the "n" catches "nan" and "inf", which must
  // not get a ".0".
  if (text.find_first_of(".eEn") == std::string::npos) {
    text += ".0";
  }
  return text;
}

}  // namespace

// Scalars are shown with their value, arrays and objects only by kind, which keeps messages short
// however large the argument is. The number 5 gives "integer `5`".
std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    // The JSON library keeps signed and unsigned integers apart; reading each as its own type
    // preserves values above the signed 64-bit range.
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", describe_float(value.get<double>()));
    case Json::value_t::string: return "string " + quote_text(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

CommandArgs::CommandArgs(std::string_view command, const Json& args) : command_(command), args_(args) {}

// Arguments that are not an object give nullptr just as an absent key does, so required keys are
// then reported as missing. A key holding null is found, and each getter decides what that means.
const Json* CommandArgs::find(std::string_view key) const {
  if (!args_.is_object()) {
    return nullptr;
  }
  auto it = args_.find(std::string(key));
  return it == args_.end() ? nullptr : &*it;
}

Error CommandArgs::missing(std::string_view key) const {
  return make_error(shell::invalid_args_text(key, command_, shell::missing_key_reason(command_, key)));
}

// For the value 5 where text is wanted, the reason reads "invalid type: integer `5`, expected a
// string".
Error CommandArgs::mismatch(std::string_view key, const Json& value, std::string_view expected) const {
  return make_error(shell::invalid_args_text(
      key, command_, fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected)));
}

// The argument is required: an absent key is reported as missing, while an explicit null counts as
// a value of the wrong type.
Result<std::string> CommandArgs::text(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) {
    return missing(key);
  }
  if (!value->is_string()) {
    return mismatch(key, *value, "a string");
  }
  return value->get<std::string>();
}

// Nothing is converted: 1 and "true" are mismatches, not true.
Result<bool> CommandArgs::boolean(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) {
    return missing(key);
  }
  if (!value->is_boolean()) {
    return mismatch(key, *value, "a boolean");
  }
  return value->get<bool>();
}

// An absent key and an explicit null both give an empty optional. An empty string is still a
// value, and any other type is an error rather than being treated as absent.
Result<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) {
    return std::optional<std::string>{};
  }
  if (!value->is_string()) {
    return mismatch(key, *value, "a string");
  }
  return std::optional<std::string>(value->get<std::string>());
}

// The caller can tell false from not given, because only an absent key or null leaves the optional
// empty.
Result<std::optional<bool>> CommandArgs::optional_boolean(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) {
    return std::optional<bool>{};
  }
  if (!value->is_boolean()) {
    return mismatch(key, *value, "a boolean");
  }
  return std::optional<bool>(value->get<bool>());
}

// An empty array gives a present but empty list, distinct from the empty optional for an absent
// key or null.
Result<std::optional<std::vector<std::string>>> CommandArgs::optional_text_list(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) {
    return std::optional<std::vector<std::string>>{};
  }
  if (!value->is_array()) {
    return mismatch(key, *value, "a sequence");
  }
  std::vector<std::string> items;
  items.reserve(value->size());
  for (const Json& item : *value) {
    if (!item.is_string()) {
      // One wrong item fails the whole list, and the message describes that item instead of the
      // array.
      return mismatch(key, item, "a string");
    }
    items.push_back(item.get<std::string>());
  }
  return std::optional<std::vector<std::string>>(std::move(items));
}

// Turns an array of objects into rows of texts in the order of `fields`, not in the order of the
// JSON. With the fields name and path, {"path": "b", "name": "a", "x": 1} becomes ["a", "b"]; keys
// not asked for are ignored.
Result<std::optional<std::vector<std::vector<std::string>>>> CommandArgs::optional_text_records(
    std::string_view key, std::initializer_list<std::string_view> fields) const {
  using Records = std::vector<std::vector<std::string>>;
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<Records>{};
  if (!value->is_array()) return mismatch(key, *value, "a sequence");
  Records records;
  records.reserve(value->size());
  for (const Json& item : *value) {
    if (!item.is_object()) return mismatch(key, item, "a map");
    std::vector<std::string> texts;
    for (std::string_view field : fields) {
      auto found = item.find(std::string(field));
      // Each field is required in each item, so every row has exactly as many texts as `fields`
      // has names and callers can index by position.
      if (found == item.end()) return invalid(key, fmt::format("missing key `{}`", field));
      if (!found->is_string()) {
        // Built by hand rather than through mismatch, because the message has to name the field
        // inside the item as well as the argument. A null field ends up here too.
        return invalid(key, fmt::format("invalid type: {}, expected a string for `{}`", describe_json_value(*found), field));
      }
      texts.push_back(found->get<std::string>());
    }
    records.push_back(std::move(texts));
  }
  return std::optional<Records>(std::move(records));
}

// For a reason that the caller words itself; the key and the command are added around it as in the
// other errors.
Error CommandArgs::invalid(std::string_view key, std::string_view reason) const {
  return make_error(shell::invalid_args_text(key, command_, reason));
}

}  // namespace vellumark
