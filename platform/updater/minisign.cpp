// Minisign parsing and verification: Ed25519 and BLAKE2b from libsodium.
#include "platform/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/base/fd.hpp"

namespace vellumark::updater {
namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment:";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // sodium_init may be called repeatedly, so each entry into the parser can make sure of it
  // without shared state.
  if (sodium_init() < 0) return std::nullopt;
  // An upper bound: four characters give at most three bytes, and the extra 3 cover an incomplete
  // last group. For the 56 characters of a key line that is 45 bytes, of which 42 are used and the
  // rest cut off by the resize.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Because an end pointer is passed, libsodium stops at the first foreign character and still
  // returns success; comparing end with the end of the text is what rejects trailing rubbish.
  // Blanks and line breaks between characters are skipped.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Splits at line feeds and drops one carriage return per line, so files with CRLF endings parse
// alike. The views point into the caller's text, which must outlive them. A final line feed adds
// no extra empty line, but empty lines in between are kept.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The 42 bytes of a key line: "Ed", the key id, the Ed25519 public key.
std::optional<MinisignPublicKey> key_from_line(std::string_view line) {
  auto bytes = decode_base64(line);
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
  MinisignPublicKey key;
  // The layout is 2 + 8 + 32 = 42 bytes, so the key id starts at offset 2 and the key at 10; the
  // size test above keeps both copies in range.
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view setting) {
  // The bare key line is tried first. A whole key file decodes as Base64 too, but it fails the
  // size and "Ed" tests in key_from_line and falls through to the second form.
  if (auto key = key_from_line(setting)) return *key;
  auto file = decode_base64(setting);
  if (!file) return make_error(std::string(INVALID_PUBLIC_KEY_TEXT));
  for (std::string_view line : lines_of(as_text(*file))) {
    if (line.empty() || line.substr(0, UNTRUSTED_PREFIX.size()) == UNTRUSTED_PREFIX) continue;
    if (auto key = key_from_line(line)) return *key;
    // Only the first line that is neither empty nor a comment may be the key; a bad one ends the
    // search rather than letting a later line stand in.
    break;
  }
  return make_error(std::string(INVALID_PUBLIC_KEY_TEXT));
}

Result<MinisignSignature> parse_minisign_signature(std::string_view base64_file) {
  const Error invalid = make_error(std::string(INVALID_SIGNATURE_TEXT));
  auto file = decode_base64(base64_file);
  if (!file) return invalid;
  std::vector<std::string_view> lines = lines_of(as_text(*file));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // The count is checked first, as the indexing after it relies on four lines. Trailing empty
  // lines were removed above, while an empty line in the middle makes the count wrong and is
  // refused.
  if (lines.size() != 4 || lines[0].substr(0, UNTRUSTED_PREFIX.size()) != UNTRUSTED_PREFIX ||
      lines[2].substr(0, TRUSTED_PREFIX.size()) != TRUSTED_PREFIX) {
    return invalid;
  }
  auto signature_bytes = decode_base64(lines[1]);
  auto global_bytes = decode_base64(lines[3]);
  // The signature line holds 2 + 8 + 64 = 74 bytes: algorithm, key id and signature. The global
  // signature stands alone with 64.
  if (!signature_bytes || signature_bytes->size() != 74 || !global_bytes || global_bytes->size() != 64) return invalid;

  MinisignSignature signature;
  // The two spellings differ only in the case of the second letter, so the comparison must stay
  // case-sensitive.
  const std::string_view algorithm(reinterpret_cast<const char*>(signature_bytes->data()), 2);
  if (algorithm == "ED") {
    signature.kind = SignatureKind::prehashed;
  } else if (algorithm == "Ed") {
    signature.kind = SignatureKind::legacy;
  } else {
    return invalid;
  }
  std::copy_n(signature_bytes->begin() + 2, 8, signature.key_id.begin());
  std::copy_n(signature_bytes->begin() + 10, 64, signature.signature.begin());
  // The text after the prefix is kept byte for byte, because the global signature covers exactly
  // these bytes; trimming it would make verification fail.
  signature.trusted_comment = std::string(lines[2].substr(TRUSTED_PREFIX.size()));
  std::copy_n(global_bytes->begin(), 64, signature.global_signature.begin());
  return signature;
}

Status verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature, int fd,
                            std::uint64_t size) {
  if (sodium_init() < 0) return make_error("cannot start libsodium");
  // Comparing ids first tells a package signed with another key apart from a damaged one. The id
  // is only a label; the proof is in the signature checks below.
  if (signature.key_id != key.key_id) return make_error(std::string(OTHER_KEY_TEXT));

  std::vector<std::uint8_t> message;
  if (signature.kind == SignatureKind::prehashed) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t offset = 0;
    // Hashing in pieces of up to 1 MiB keeps memory use constant whatever the size. A short read
    // is an error, since the digest would otherwise cover less than the promised size.
    while (offset < size) {
      const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
      auto got = pread_full(fd, std::span(buffer.data(), wanted), offset);
      if (!got) return got.error();
      if (*got != wanted) return make_error("the downloaded update is shorter than expected");
      crypto_generichash_update(&state, buffer.data(), wanted);
      offset += wanted;
    }
    // The 64-byte digest takes the place of the content as the signed message, so both kinds share
    // the check below.
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&state, message.data(), message.size());
  } else {
    // The legacy form signs the content itself, so it is read whole; the download's size limit
    // bounds it.
    message.resize(static_cast<std::size_t>(size));
    auto got = pread_full(fd, message, 0);
    if (!got) return got.error();
    if (*got != message.size()) return make_error("the downloaded update is shorter than expected");
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data()) != 0) {
    return make_error(std::string(BAD_SIGNATURE_TEXT));
  }

  // The signed bytes are the 64 signature bytes followed directly by the comment, with no
  // separator. This ties the comment to this very signature, so one from another release cannot be
  // swapped in.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
      0) {
    return make_error(std::string(BAD_TRUSTED_COMMENT_TEXT));
  }
  return ok_status();
}

}  // namespace vellumark::updater
