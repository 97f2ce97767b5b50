// Entry names as text: archives from older tools store names in code page 437 and may carry
// the UTF-8 form in an Info-ZIP Unicode Path extra field.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vellumark::zip_detail {

// General-purpose flag bit 11: the stored name and comment are UTF-8.
inline constexpr std::uint16_t FLAG_UTF8_NAME = 1u << 11;

// The name as UTF-8. A name flagged as UTF-8 is kept as stored. Otherwise a Unicode Path
// field (0x7075) whose CRC-32 matches the stored bytes gives the name; a tool that renamed
// the entry without updating the field leaves a CRC that no longer matches, and the field is
// ignored. Failing that, stored bytes that are not well-formed UTF-8 are read as code page 437.
std::string entry_name_text(std::string_view stored, std::uint16_t flags, std::span<const std::uint8_t> extra);

std::string cp437_to_utf8(std::string_view bytes);

}  // namespace vellumark::zip_detail
