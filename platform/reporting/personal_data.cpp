// Removing the home folder, login names, e-mail and network addresses, cookies and request
// headers from reports.
#include "platform/reporting/personal_data.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vellumark::reporting {
namespace {

// Folders whose next component is a login name: homes, and the mount points of removable
// drives ("/media/<login>/", and "/run/media/<login>/", which holds the former).
constexpr std::string_view LOGIN_PARENTS[] = {"/home/", "/media/"};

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

std::string replace_login_names(std::string_view text, std::string_view parent) {
  std::string out;
  std::size_t from = 0;
  for (auto at = text.find(parent); at != std::string_view::npos; at = text.find(parent, from)) {
    const std::size_t name_start = at + parent.size();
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

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_local_part(char c) {
  return is_letter(c) || is_digit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool is_domain_part(char c) { return is_letter(c) || is_digit(c) || c == '-'; }

// The length of the address's domain at the start of `text`: labels joined by ".", the last of
// at least two letters, so that "app@1.0.8" and "key@127.0.0.1" are not taken for addresses.
std::size_t domain_length(std::string_view text) {
  std::size_t best = 0;
  std::size_t at = 0;
  for (int labels = 1;; ++labels) {
    const std::size_t start = at;
    while (at < text.size() && is_domain_part(text[at])) ++at;
    if (at == start) break;
    const bool letters_only = std::all_of(text.begin() + start, text.begin() + at, is_letter);
    if (labels >= 2 && letters_only && at - start >= 2) best = at;
    if (at >= text.size() || text[at] != '.') break;
    ++at;
  }
  return best;
}

// E-mail addresses become "[email]". The user part of a web address ("https://key@host") is
// not one: it is how report endpoints carry their key.
std::string replace_email_addresses(std::string_view text) {
  std::string out;
  std::size_t from = 0;
  for (auto at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    std::size_t start = at;
    while (start > from && is_local_part(text[start - 1])) --start;
    if (start == at || (start >= 2 && text.substr(start - 2, 2) == "//")) continue;
    const std::size_t domain = domain_length(text.substr(at + 1));
    if (domain == 0) continue;
    out.append(text.substr(from, start - from));
    out += EMAIL_REPLACEMENT;
    from = at + 1 + domain;
    at = from - 1;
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
  std::string scrubbed = replace_home_folder(text, without_trailing_slashes(rules.home_folder));
  for (std::string_view parent : LOGIN_PARENTS) scrubbed = replace_login_names(scrubbed, parent);
  return replace_email_addresses(scrubbed);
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
