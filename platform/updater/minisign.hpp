// Minisign public keys and signatures, and checking a file against them with libsodium.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace vellumark::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class SignatureKind {
  legacy,     // "Ed": the signature covers the file itself
  prehashed,  // "ED": the signature covers the file's BLAKE2b-512 digest
};

struct MinisignSignature {
  SignatureKind kind = SignatureKind::prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};  // over `signature` followed by the trusted comment
};

// The key from its setting: the Base64 of a public-key file ("untrusted comment: ..." and the
// key line), or the Base64 key line alone.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view setting);

// The signature from the Base64 of a signature file (the four lines minisign writes).
Result<MinisignSignature> parse_minisign_signature(std::string_view base64_file);

// Checks the first `size` bytes of `fd` against the signature: the key id, the signature over
// the content and the global signature over the trusted comment must all hold.
Status verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature, int fd,
                            std::uint64_t size);

inline constexpr std::string_view INVALID_PUBLIC_KEY_TEXT = "invalid update public key";
inline constexpr std::string_view INVALID_SIGNATURE_TEXT = "invalid update signature";
inline constexpr std::string_view OTHER_KEY_TEXT = "the update is signed with another key";
inline constexpr std::string_view BAD_SIGNATURE_TEXT = "the update does not match its signature";
inline constexpr std::string_view BAD_TRUSTED_COMMENT_TEXT = "the update's trusted comment does not match its signature";

}  // namespace vellumark::updater
