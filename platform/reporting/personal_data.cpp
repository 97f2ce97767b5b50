// Removing the home folder, login names, addresses, cookies and request headers from reports.
#include "platform/reporting/personal_data.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vellumark::reporting {
namespace {

constexpr std::string_view HOME_PARENT = "/home/";

// Characters that continue a file or login name; anything else ends one.
bool continues_name(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-' || c == '$' || c == '@' || c == '+' || c == '~' || static_cast<unsigned char>(c) >= 0x80;
}

// A login name runs to the next separator, so "/home/a/" and "/home/a.very-long_name/" alike.
bool ends_login_name(char c) {
  switch (c) {
    case '/': case '\\': case ' ': case '\t': case '\n': case '\r': case '"': case '\'': case '`':
    case ':': case ';': case ',': case '(': case ')': case '<': case '>': case '[': case ']':
    case '{': case '}': case '?': case '#': case '&': case '=': case '|': case '*':
      return true;
    default:
      return false;
  }
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string replace_home_folder(std::string_view text, std::string_view home) {
  if (home.size() < 2 || home.front() != '/') return std::string(text);
  std::string out;
  std::size_t from = 0;
  for (auto at = text.find(home); at != std::string_view::npos; at = text.find(home, at + 1)) {
    const std::size_t end = at + home.size();
    const bool starts_component = at == 0 || !continues_name(text[at - 1]);
    const bool ends_component = end == text.size() || !continues_name(text[end]);
    if (at < from || !starts_component || !ends_component) continue;
    out.append(text.substr(from, at - from));
    out += HOME_REPLACEMENT;
    from = end;
  }
  out.append(text.substr(from));
  return out;
}

std::string replace_login_names(std::string_view text) {
  std::string out;
  std::size_t from = 0;
  for (auto at = text.find(HOME_PARENT); at != std::string_view::npos; at = text.find(HOME_PARENT, from)) {
    const std::size_t name_start = at + HOME_PARENT.size();
    std::size_t name_end = name_start;
    while (name_end < text.size() && !ends_login_name(text[name_end])) ++name_end;
    out.append(text.substr(from, name_start - from));
    from = name_start;
    if (name_end > name_start) {
      out += LOGIN_REPLACEMENT;
      from = name_end;
    }
  }
  out.append(text.substr(from));
  return out;
}

void erase_members(Json& payload, std::string_view object_name, std::initializer_list<std::string_view> members) {
  auto found = payload.find(std::string(object_name));
  if (found == payload.end() || !found->is_object()) return;
  for (std::string_view member : members) found->erase(std::string(member));
  if (found->empty()) payload.erase(found);
}

}  // namespace

std::string this_users_home_folder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return without_trailing_slashes(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return without_trailing_slashes(found->pw_dir);
  }
  return {};
}

std::string scrub_text(std::string_view text, const PersonalDataRules& rules) {
  return replace_login_names(replace_home_folder(text, without_trailing_slashes(rules.home_folder)));
}

void scrub_texts(Json& value, const PersonalDataRules& rules) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    std::string scrubbed = scrub_text(text, rules);
    if (scrubbed != text) value = std::move(scrubbed);
  } else if (value.is_array()) {
    for (auto& element : value) scrub_texts(element, rules);
  } else if (value.is_object()) {
    Json rebuilt = Json::object();
    for (auto& [key, member] : value.items()) {
      scrub_texts(member, rules);
      rebuilt[scrub_text(key, rules)] = std::move(member);
    }
    value = std::move(rebuilt);
  }
}

void scrub_item_payload(Json& payload, const PersonalDataRules& rules) {
  if (payload.is_object()) {
    erase_members(payload, "user", {"ip_address"});
    erase_members(payload, "request", {"cookies", "headers"});
    erase_members(payload, "attrs", {"ip_address"});
    // An aggregate of sessions carries its attributes the same way.
    if (auto aggregates = payload.find("aggregates"); aggregates != payload.end() && aggregates->is_array()) {
      for (auto& aggregate : *aggregates) {
        if (aggregate.is_object()) erase_members(aggregate, "attrs", {"ip_address"});
      }
    }
  }
  scrub_texts(payload, rules);
}

void scrub_envelope(Envelope& envelope, const PersonalDataRules& rules) {
  scrub_texts(envelope.headers, rules);
  for (auto& item : envelope.items) {
    if (item.headers.value("type", std::string{}) == "attachment") continue;
    Json payload = Json::parse(item.payload, nullptr, false);
    if (payload.is_discarded()) continue;
    scrub_item_payload(payload, rules);
    item.payload = dump_json(payload);
  }
}

}  // namespace vellumark::reporting
