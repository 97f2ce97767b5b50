// The three strategies of the device identifier, tried in order, each stage printed.
#include "src/device/device_id.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "platform/base/utf8.hpp"
#include "platform/sysinfo/sysinfo.hpp"

namespace vellumark {
namespace {

// Must equal the product's identifier in the built-in configuration: it scopes the machine id
// to this application.
constexpr std::string_view APP_IDENTIFIER = "Vellumark";

// The count b must stay within 1 to 63: a count of 0 would shift the 64-bit word by 64, which is
// undefined. round() passes only 13, 16, 17, 21 and 32.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0 = 0x736f6d6570736575ULL;
  std::uint64_t v1 = 0x646f72616e646f6dULL;
  std::uint64_t v2 = 0x6c7967656e657261ULL;
  std::uint64_t v3 = 0x7465646279746573ULL;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  // The word enters v3 before the round and v0 after it; the single round per word is the 1 in
  // SipHash-1-3.
  void absorb(std::uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  }
};

// Unicode white space at both ends.
std::string_view trim_unicode_space(std::string_view text) {
  // Returns the byte length of the white space at the front, 0 for none. It reads t[0] unchecked,
  // so the caller must rule out an empty view first.
  auto space_at_front = [](std::string_view t) -> std::size_t {
    const auto b = static_cast<unsigned char>(t[0]);
    if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
    for (std::string_view s : {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                               "\xE2\x81\x9F", "\xE3\x80\x80"}) {
      if (t.substr(0, s.size()) == s) return s.size();
    }
    // These eleven code points differ only in their third byte: E2 80 83 (U+2003) gives 3, while
    // E2 80 8B (U+200B) lies past the bound and is kept.
    if (t.size() >= 3 && b == 0xE2 && static_cast<unsigned char>(t[1]) == 0x80 &&
        static_cast<unsigned char>(t[2]) <= 0x8A) {
      return 3;  // U+2000..U+200A
    }
    return 0;
  };
  // Looks for whole sequences, because a last byte alone is ambiguous: A0 ends the no-break space
  // C2 A0 but also the letter C3 A0, which must not be cut.
  auto space_at_back = [](std::string_view t) -> std::size_t {
    const auto b = static_cast<unsigned char>(t.back());
    if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
    for (std::string_view s : {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                               "\xE2\x81\x9F", "\xE3\x80\x80"}) {
      if (t.size() >= s.size() && t.substr(t.size() - s.size()) == s) return s.size();
    }
    if (t.size() >= 3 && static_cast<unsigned char>(t[t.size() - 3]) == 0xE2 &&
        static_cast<unsigned char>(t[t.size() - 2]) == 0x80 && b <= 0x8A) {
      return 3;
    }
    return 0;
  };
  while (!text.empty()) {
    std::size_t n = space_at_front(text);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    std::size_t n = space_at_back(text);
    if (n == 0) break;
    text.remove_suffix(n);
  }
  return text;
}

// Decodes one UTF-8 sequence at `i`; a byte that starts none comes back as itself (length 1).
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const DecodedUtf8 decoded = decode_utf8_sequence(text, i);
  // Moving on by one byte here lets the loop in debug_quoted end on malformed input too. A stray
  // FF comes back as U+00FF.
  if (decoded.length == 0) return static_cast<unsigned char>(text[i++]);
  i += decoded.length;
  return decoded.code_point;
}

bool is_printable(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;  // control characters
  if (cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
      (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB)) {
    return false;  // invisible format characters and separators
  }
  return !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF;
}

void print(const DeviceIdSources& sources, std::string_view line) {
  if (sources.print_line) sources.print_line(line);
}

// An empty std::function would throw when called; the fallback makes an unset source look like one
// that found nothing.
template <typename T>
T call_or(const std::function<T()>& source, T fallback) {
  return source ? source() : fallback;
}

// Blank text counts as missing, so a value of two spaces adds no bare prefix to the hashed text.
std::optional<std::string> trimmed_nonempty(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  std::string_view trimmed = trim_unicode_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

// Takes the input as 8-byte words, then one closing word with the leftover bytes and the length,
// then three final rounds. For 11 bytes, whole is 8: one full word, and bytes 8 to 10 go into the
// closing word.
std::uint64_t siphash13_zero_keys(std::string_view bytes) {
  SipState state;
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    std::uint64_t word = 0;
    // Going from the highest byte down leaves bytes[i] in the low 8 bits on any machine. The
    // unsigned cast keeps a byte of 0x80 or more from being sign-extended over the rest of the
    // word.
    for (int k = 7; k >= 0; --k) word = (word << 8) | static_cast<unsigned char>(bytes[i + k]);
    state.absorb(word);
  }
  // The length modulo 256 takes the top byte; at most seven leftover bytes fill the 56 bits below,
  // so the two never overlap. Empty input still absorbs this word.
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size() & 0xFF) << 56;
  for (std::size_t k = 0; whole + k < bytes.size(); ++k) {
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[whole + k])) << (8 * k);
  }
  state.absorb(last);
  state.v2 ^= 0xFF;
  for (int r = 0; r < 3; ++r) state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t cp = next_code_point(text, i);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\0': out += "\\0"; break;
      default:
        if (is_printable(cp)) {
          // Copies the original bytes rather than encoding cp again, so a stray byte read as
          // U+00FF goes out as the single byte it was.
          out.append(text.substr(start, i - start));
        } else {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
        }
    }
  }
  return out + "\"";
}

// The prefix shows which stage gave the id. In the second stage the order of the parts, their
// prefixes and the separator are all hashed, so changing any of them changes the id of a computer
// that relies on it.
std::string get_device_unique_id(const DeviceIdSources& sources) {
  print(sources, "[Analytics] Starting device ID generation process");

  Result<std::string> machine_id = sources.machine_id ? sources.machine_id() : Result<std::string>(make_error("no source"));
  if (machine_id) {
    std::string id = "hw-" + std::string(trim_unicode_space(*machine_id));
    print(sources, fmt::format("[Analytics] Successfully generated hardware ID: {}", id));
    return id;
  }
  print(sources, fmt::format("[Analytics] Error getting machine-uid: {}, trying alternative methods",
                             machine_id.error().message));

  print(sources, "[Analytics] Trying system info strategy");
  std::vector<std::string> parts;
  if (auto brands = call_or(sources.processor_brands, std::vector<std::string>{}); !brands.empty()) {
    parts.push_back("cpu-" + brands.front());
    print(sources, fmt::format("[Analytics] Adding CPU info: {}", parts.back()));
  }
  if (auto os = call_or(sources.os_version, std::optional<std::string>{})) {
    parts.push_back(*os);
    print(sources, fmt::format("[Analytics] Adding OS info: {}", parts.back()));
  }
  if (auto disks = call_or(sources.disk_names, std::vector<std::string>{}); !disks.empty()) {
    // The quotes are part of the hashed text: a disk named sda adds five characters, not three.
    parts.push_back(debug_quoted(disks.front()));
    print(sources, fmt::format("[Analytics] Adding disk info: {}", parts.back()));
  }
  if (auto uuid = trimmed_nonempty(call_or(sources.product_uuid, std::optional<std::string>{}))) {
    parts.push_back("win-uuid-" + *uuid);
  }
  if (auto serial = trimmed_nonempty(call_or(sources.bios_serial, std::optional<std::string>{}))) {
    parts.push_back("win-bios-" + *serial);
  }

  if (!parts.empty()) {
    std::string combined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) combined += '|';
      combined += parts[i];
    }
    print(sources, fmt::format("[Analytics] Combined system info: {}", combined));
    // The FF byte is hashed but not printed, so hashing the printed line alone gives another
    // number.
    const std::uint64_t hash = siphash13_zero_keys(combined + '\xFF');
    std::string id = fmt::format("sys-{:x}", hash);
    print(sources, fmt::format("[Analytics] Generated system-based device ID: {}", id));
    return id;
  }

  print(sources, "[Analytics] All strategies failed, generating random UUID as last resort");
  // Nothing here stores the id, so each call that gets this far asks for a new one.
  std::string id = "gen-" + (sources.new_uuid_v4 ? sources.new_uuid_v4() : sysinfo::new_uuid_v4());
  print(sources, fmt::format("[Analytics] Generated fallback device ID: {}", id));
  return id;
}

// The lambdas outlive this function, so they hold root and dmi by copy.
DeviceIdSources system_device_id_sources() {
  const std::filesystem::path root = "/";
  DeviceIdSources sources;
  sources.machine_id = [root] { return sysinfo::app_specific_machine_id(root, APP_IDENTIFIER); };
  sources.processor_brands = [root] { return sysinfo::processor_brands(root); };
  sources.os_version = [root]() -> std::optional<std::string> {
    return sysinfo::os_version_text(root, sysinfo::kernel_release());
  };
  sources.disk_names = [root] {
    std::vector<std::string> names;
    for (auto& disk : sysinfo::mounted_disks(root)) names.push_back(std::move(disk.name));
    return names;
  };
  auto dmi = [root](std::string_view name) -> std::optional<std::string> {
    auto value = sysinfo::read_dmi_value(root, name);
    if (!value) return std::nullopt;
    return std::move(*value);
  };
  sources.product_uuid = [dmi] { return dmi("product_uuid"); };
  sources.bios_serial = [dmi] { return dmi("product_serial"); };
  sources.new_uuid_v4 = [] { return sysinfo::new_uuid_v4(); };
  sources.print_line = [](std::string_view line) {
    // Joining text and line feed into one fwrite keeps the lines of several threads from mixing;
    // the flush shows them at once even when the output is a pipe.
    std::string text = std::string(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  };
  return sources;
}

std::string get_device_unique_id() { return get_device_unique_id(system_device_id_sources()); }

}  // namespace vellumark
