// The device identifier with made-up sources: strategy order, printed lines, hash and forms.
#include <cstdint>
#include <string_view>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/device/device_id.hpp"
#include "tests/sysinfo/uuid_form.hpp"

namespace vellumark {
namespace {

using testing_support::is_v4_uuid;

// Sources that give nothing; each test fills in what its machine has.
DeviceIdSources nothing_available(std::vector<std::string>& lines) {
  DeviceIdSources sources;
  // This failure makes get_device_unique_id move on to the system facts, and its text reappears in
  // the printed "Error getting machine-uid" line.
  sources.machine_id = [] { return Result<std::string>(make_error("cannot read /etc/machine-id: No such file")); };
  sources.processor_brands = [] { return std::vector<std::string>{}; };
  sources.os_version = [] { return std::optional<std::string>{}; };
  sources.disk_names = [] { return std::vector<std::string>{}; };
  sources.product_uuid = [] { return std::optional<std::string>{}; };
  sources.bios_serial = [] { return std::optional<std::string>{}; };
  sources.new_uuid_v4 = [] { return std::string("0b5e2a7c-1d3f-4a6b-9c8d-7e6f5a4b3c2d"); };
  // The lambda keeps a reference to the caller's vector, so that vector must outlive the returned
  // sources and their copies.
  sources.print_line = [&lines](std::string_view line) { lines.emplace_back(line); };
  return sources;
}

// The inputs are 4, 7, 8, 16 and 28 bytes long. SipHash reads eight-byte blocks, so they cover a
// tail alone, exactly one and two full blocks, and three blocks with four bytes left over.
TEST(SipHash13, MatchesKnownValuesAcrossBlockBoundaries) {
  struct Case {
    std::string input;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {"abc\xFF", 0xef09e0f4895a251dULL},
      {"aaaaaaa", 0x33f3c6d7dbc82c0dULL},
      {"aaaaaaaa", 0xc501b12e18428c92ULL},
      {"0123456789abcdef", 0x1d42b30f7e060c24ULL},
      {"cpu-Intel|12 (6.1.0)|\"root\"\xFF", 0x435c831c5df982a7ULL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(siphash13_zero_keys(c.input), c.hash) << c.input;
  }
}

// The identifier is the trimmed machine id behind "hw-": the leading spaces and the newline are
// gone. Comparing the whole list of lines also shows that no later strategy was announced.
TEST(DeviceId, AReadableMachineIdAnswersHwAndTouchesNothingElse) {
  std::vector<std::string> lines;
  DeviceIdSources sources = nothing_available(lines);
  sources.machine_id = [] { return Result<std::string>(std::string("  7f708119-7ac5-4cb7-a903-8d8d072205b5\n")); };
  bool other_source_used = false;
  sources.processor_brands = [&] {
    other_source_used = true;
    return std::vector<std::string>{"x"};
  };
  sources.product_uuid = [&] {
    other_source_used = true;
    return std::optional<std::string>("u");
  };
  EXPECT_EQ(get_device_unique_id(sources), "hw-7f708119-7ac5-4cb7-a903-8d8d072205b5");
  EXPECT_FALSE(other_source_used);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[Analytics] Starting device ID generation process",
                       "[Analytics] Successfully generated hardware ID: hw-7f708119-7ac5-4cb7-a903-8d8d072205b5",
                   }));
}

// A successful read decides the strategy, whatever its content: a value that trims to nothing
// gives the bare "hw-" and does not move on to the system facts. The third value is U+3000, an
// ideographic space, so trimming must cover more than ASCII white space.
TEST(DeviceId, AnEmptyOrBlankMachineIdStillCounts) {
  for (const char* value : {"", " \t\n", "\xE3\x80\x80"}) {
    std::vector<std::string> lines;
    DeviceIdSources sources = nothing_available(lines);
    sources.machine_id = [value] { return Result<std::string>(std::string(value)); };
    EXPECT_EQ(get_device_unique_id(sources), "hw-");
  }
}

// Only the first processor and the first disk count: "Other" and "data" show up neither in the
// printed lines nor in the combined text. The parts are joined by "|", and a change to their
// order, prefixes or separator would change the hash and so the identifier.
TEST(DeviceId, WithoutAMachineIdTheSystemFactsAreHashedInOrder) {
  std::vector<std::string> lines;
  DeviceIdSources sources = nothing_available(lines);
  sources.processor_brands = [] { return std::vector<std::string>{"Intel X", "Other"}; };
  sources.os_version = [] { return std::optional<std::string>("12 (6.1.0)"); };
  sources.disk_names = [] { return std::vector<std::string>{"root", "data"}; };
  EXPECT_EQ(get_device_unique_id(sources), "sys-c9f855742abcce1f");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[Analytics] Starting device ID generation process",
                       "[Analytics] Error getting machine-uid: cannot read /etc/machine-id: No such file, trying "
                       "alternative methods",
                       "[Analytics] Trying system info strategy",
                       "[Analytics] Adding CPU info: cpu-Intel X",
                       "[Analytics] Adding OS info: 12 (6.1.0)",
                       "[Analytics] Adding disk info: \"root\"",
                       "[Analytics] Combined system info: cpu-Intel X|12 (6.1.0)|\"root\"",
                       "[Analytics] Generated system-based device ID: sys-c9f855742abcce1f",
                   }));
}

// The two values follow the disk as "win-uuid-" and "win-bios-" parts. Neither prints a line of
// its own, so the count stays at eight and the combined text at index 6.
TEST(DeviceId, ProductUuidAndSerialJoinTrimmedAndSilently) {
  std::vector<std::string> lines;
  DeviceIdSources sources = nothing_available(lines);
  sources.processor_brands = [] { return std::vector<std::string>{"Intel X"}; };
  sources.os_version = [] { return std::optional<std::string>("12 (6.1.0)"); };
  sources.disk_names = [] { return std::vector<std::string>{"root"}; };
  sources.product_uuid = [] { return std::optional<std::string>(" 4C4C-UUID \n"); };
  sources.bios_serial = [] { return std::optional<std::string>("SN1\n"); };
  EXPECT_EQ(get_device_unique_id(sources), "sys-792854d43ba01a52");
  EXPECT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[6], "[Analytics] Combined system info: cpu-Intel X|12 (6.1.0)|\"root\"|win-uuid-4C4C-UUID|win-bios-SN1");
}

// An empty processor or disk name still adds its part, "cpu-" or a pair of quotes, whereas a
// product UUID or serial that trims to nothing is dropped. With no OS line the combined text moves
// from index 6 to 5.
TEST(DeviceId, BlankProductValuesAddNoPart) {
  std::vector<std::string> lines;
  DeviceIdSources sources = nothing_available(lines);
  sources.processor_brands = [] { return std::vector<std::string>{""}; };
  sources.disk_names = [] { return std::vector<std::string>{""}; };
  sources.product_uuid = [] { return std::optional<std::string>("  \n"); };
  sources.bios_serial = [] { return std::optional<std::string>(""); };
  EXPECT_EQ(get_device_unique_id(sources), "sys-e2d843152180134c");
  EXPECT_EQ(lines.at(5), "[Analytics] Combined system info: cpu-|\"\"");
}

// A single part has no separator. The identifier equals the first hash of the SipHash13 table,
// whose input is "abc" and a 0xFF byte, so that byte is hashed after the text.
TEST(DeviceId, AnOsTextAloneOfAbcGivesTheReferenceIdentifier) {
  std::vector<std::string> lines;
  DeviceIdSources sources = nothing_available(lines);
  sources.os_version = [] { return std::optional<std::string>("abc"); };
  EXPECT_EQ(get_device_unique_id(sources), "sys-ef09e0f4895a251d");
}

// Five lines come out: the start, the machine id error, the system strategy, its failure and the
// result. With no fact found, no combined text is printed.
TEST(DeviceId, NothingAvailableFallsBackToARandomUuid) {
  std::vector<std::string> lines;
  DeviceIdSources sources = nothing_available(lines);
  EXPECT_EQ(get_device_unique_id(sources), "gen-0b5e2a7c-1d3f-4a6b-9c8d-7e6f5a4b3c2d");
  EXPECT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "[Analytics] All strategies failed, generating random UUID as last resort");
  EXPECT_EQ(lines[4], "[Analytics] Generated fallback device ID: gen-0b5e2a7c-1d3f-4a6b-9c8d-7e6f5a4b3c2d");

  // The real generator: a fresh version 4 UUID each time.
  sources.new_uuid_v4 = nullptr;
  const std::string first = get_device_unique_id(sources);
  const std::string second = get_device_unique_id(sources);
  EXPECT_EQ(first.substr(0, 4), "gen-");
  EXPECT_TRUE(is_v4_uuid(first.substr(4))) << first;
  EXPECT_NE(first, second);
}

TEST(DeviceId, DiskLabelsAreShownInDebugForm) {
  struct Case {
    std::string label;
    std::string shown;
  };
  // Double quotes and backslashes are escaped, the apostrophe is not. Control characters without a
  // short escape and the invisible U+200B are shown by their hexadecimal code, while printable
  // non-ASCII text stays as it is. The explicit length 8 keeps the final NUL, where the
  // constructor would otherwise stop.
  const Case cases[] = {
      {"", "\"\""},
      {"My Disk", "\"My Disk\""},
      {"a\"b\\c'd", "\"a\\\"b\\\\c'd\""},
      {std::string("t\tr\rn\nz\0", 8), "\"t\\tr\\rn\\nz\\0\""},
      {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
      {"caf\xC3\xA9 \xE6\x97\xA5", "\"caf\xC3\xA9 \xE6\x97\xA5\""},
      {"zero\xE2\x80\x8Bwidth", "\"zero\\u{200b}width\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debug_quoted(c.label), c.shown) << c.label;
  }
}

TEST(DeviceId, TwoRunsOnTheSameFactsAgree) {
  std::vector<std::string> lines;
  DeviceIdSources sources = nothing_available(lines);
  sources.processor_brands = [] { return std::vector<std::string>{"Intel X"}; };
  EXPECT_EQ(get_device_unique_id(sources), get_device_unique_id(sources));

  const std::string real_first = get_device_unique_id(system_device_id_sources());
  const std::string real_second = get_device_unique_id(system_device_id_sources());
  EXPECT_FALSE(real_first.empty());
  // A "gen-" identifier is drawn afresh on each call, so on a machine that offers no facts the two
  // values differ and cannot be compared.
  if (real_first.rfind("gen-", 0) != 0) {
    EXPECT_EQ(real_first, real_second);
  }
}

}  // namespace
}  // namespace vellumark
