// Reading release descriptions and comparing versions.
#include "platform/updater/release.hpp"

#include <charconv>

#include <fmt/format.h>

#include "platform/base/json.hpp"

namespace vellumark::updater {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains the placeholder is
  // not expanded again. The loop relies on a non-empty from, which the literals in expand_endpoint
  // provide.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A member that must be text when present; absent or null reads as empty.
Result<std::string> optional_text(const Json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || found->is_null()) return std::string();
  // A wrong type is an error rather than empty text, so a malformed description is reported
  // instead of losing a field silently.
  if (!found->is_string()) return make_error(fmt::format("the release description's \"{}\" is not text", name));
  return found->get<std::string>();
}

bool is_web_address(std::string_view url) {
  // substr shortens itself on short input, so an empty or tiny address simply compares unequal.
  // The comparison is case-sensitive.
  return url.substr(0, 7) == "http://" || url.substr(0, 8) == "https://";
}

}  // namespace

Result<std::vector<unsigned long>> parse_version(std::string_view text) {
  const Error invalid = make_error(fmt::format("invalid version \"{}\"", text));
  std::string_view rest = text;
  if (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);
  // The suffix goes before the split, since it may hold dots itself: "v1.0.10-beta.2" is cut to
  // "1.0.10" and gives {1, 0, 10}. Without a suffix, find_first_of returns npos and the whole text
  // stays.
  rest = rest.substr(0, rest.find_first_of("-+"));
  std::vector<unsigned long> parts;
  while (true) {
    std::size_t dot = rest.find('.');
    std::string_view part = rest.substr(0, dot);
    unsigned long value = 0;
    auto [end, code] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars must consume the entire part, which refuses signs, blanks and letters, and it
    // reports numbers too large for the type. The test for an empty part refuses "", "1..2" and
    // "1.".
    if (part.empty() || code != std::errc() || end != part.data() + part.size()) return invalid;
    parts.push_back(value);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts;
}

std::strong_ordering compare_versions(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
  // Running to the longer length fills the shorter version with zeros, and the first difference
  // decides: {1, 2, 10} is greater than {1, 2, 9}, though as text it would sort lower.
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const unsigned long left = i < a.size() ? a[i] : 0;
    const unsigned long right = i < b.size() ? b[i] : 0;
    if (left != right) return left <=> right;
  }
  return std::strong_ordering::equal;
}

std::string expand_endpoint(std::string_view endpoint, std::string_view current_version) {
  // With version 1.2.0, "/{{target}}/{{arch}}/{{current_version}}" becomes "/linux/x86_64/1.2.0".
  // An endpoint without placeholders stays as it is.
  std::string url(endpoint);
  replace_all(url, "{{target}}", UPDATE_TARGET);
  replace_all(url, "{{current_version}}", current_version);
  replace_all(url, "{{arch}}", UPDATE_ARCH);
  return url;
}

Result<std::optional<UpdateRelease>> read_release_answer(long status, std::string_view body,
                                                         std::string_view current_version) {
  // An empty optional is a successful answer meaning "no update", distinct from an error.
  // Updater::check stops at the former and goes on to the next endpoint after the latter.
  if (status == 204) return std::optional<UpdateRelease>();
  if (status != 200) return make_error(fmt::format("the update host answered HTTP {}", status));
  // With exceptions turned off, malformed input yields a discarded value, which the next test
  // catches.
  const Json description = Json::parse(body, nullptr, false);
  if (description.is_discarded() || !description.is_object()) {
    return make_error("the release description is not valid JSON");
  }
  auto version = description.find("version");
  if (version == description.end() || !version->is_string()) {
    return make_error("the release description has no version");
  }
  auto offered = parse_version(version->get_ref<const std::string&>());
  if (!offered) return offered.error();
  auto running = parse_version(current_version);
  if (!running) return running.error();
  // The version decides before the other members are read, so a description that is not newer
  // counts as no update even if it has no package for this platform. With 1.2.9 running, 1.2.10
  // goes on while 1.2.9 and 1.2.0 end here.
  if (compare_versions(*offered, *running) != std::strong_ordering::greater) return std::optional<UpdateRelease>();

  UpdateRelease release;
  release.version = version->get<std::string>();
  auto date = optional_text(description, "date");
  if (!date) return date.error();
  release.date = std::move(*date);
  auto notes = optional_text(description, "notes");
  if (!notes) return notes.error();
  release.notes = std::move(*notes);

  const Error no_package =
      make_error(fmt::format("the release description has no package for {}", UPDATE_PLATFORM_KEY));
  auto platforms = description.find("platforms");
  if (platforms == description.end() || !platforms->is_object()) return no_package;
  auto package = platforms->find(UPDATE_PLATFORM_KEY);
  if (package == platforms->end() || !package->is_object()) return no_package;
  auto url = package->find("url");
  auto signature = package->find("signature");
  // The order matters: each iterator is compared with end() before it is dereferenced. An empty
  // signature counts as no package, so the release is refused here and not after a download.
  if (url == package->end() || !url->is_string() || signature == package->end() || !signature->is_string() ||
      signature->get_ref<const std::string&>().empty()) {
    return no_package;
  }
  release.url = url->get<std::string>();
  if (!is_web_address(release.url)) return make_error("the update's address is not an http or https address");
  release.signature = signature->get<std::string>();
  return std::optional<UpdateRelease>(std::move(release));
}

}  // namespace vellumark::updater
