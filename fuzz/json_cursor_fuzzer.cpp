// Feeds arbitrary text to the JSON cursor: as the version-list file, read into its records, and
// as any one value read over and followed by nothing else.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "src/device/bedrock_versions.hpp"
#include "src/channel_args/json_cursor.hpp"

namespace {

// Every failure is placed; a text that lacks the place means a path that forgot to say where.
void check_placed(const vellumark::Error& error) {
  if (error.message.find(" at line ") == std::string::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = vellumark::fuzzing::as_text(data, size);

  auto file = vellumark::parse_bedrock_versions_file(text);
  if (!file) check_placed(file.error());

  vellumark::JsonCursor any(text);
  vellumark::Status skipped = any.skip_value();
  if (skipped) skipped = any.finish();
  if (!skipped) check_placed(skipped.error());

  vellumark::JsonCursor typed(text);
  check_placed(typed.fail_invalid_type("struct BedrockVersionsFile"));

  vellumark::JsonCursor string(text);
  if (string.peek() == '"') {
    auto read = string.read_string();
    if (!read) check_placed(read.error());
  }
  return 0;
}
