// The zip writer's records, read back by independent readers.
#include "platform/zip/zip_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/zip/deflate_chunk.hpp"
#include "tests/zip_utils/archive_reading.hpp"

namespace vellumark {
namespace {

using namespace std::chrono;
using testing_support::ArchiveEntry;
using testing_support::entry_names;
using testing_support::read_checked;
using testing_support::TempDir;

// Checks the packed DOS time stamps field by field, then writes small and large archives into
// temporary folders and compares what readers find with what was put in. A file entry goes through
// begin_file, write_file_data and end_file, which add_whole_file bundles; abandon_file takes an
// open entry back out, and finish writes the closing records. Some tests pass small ZipLimits so
// that a refusal is reached with little data.
struct StampCase {
  const char* name;
  sys_seconds instant;
  int year, month, day, hour, minute, second;  // as a reader shows the fields
};

// googletest finds this through argument-dependent lookup and shows the case name in its output
// instead of the raw bytes of the struct.
void PrintTo(const StampCase& c, std::ostream* out) { *out << c.name; }

sys_seconds at(int y, unsigned m, unsigned d, int h, int min, int s) {
  return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s};
}

class DosStampOf : public ::testing::TestWithParam<StampCase> {};

TEST_P(DosStampOf, HoldsTheUtcInstantOrTheEarliestDate) {
  const StampCase& c = GetParam();
  const DosStamp stamp = dos_stamp(c.instant);
  // The date holds years since 1980 in its top seven bits, then four bits of month and five of
  // day: 2026-12-16 is 46 << 9 | 12 << 5 | 16 = 23952.
  EXPECT_EQ((stamp.date >> 9) + 1980, c.year);
  EXPECT_EQ((stamp.date >> 5) & 0xF, c.month);
  EXPECT_EQ(stamp.date & 0x1F, c.day);
  EXPECT_EQ(stamp.time >> 11, c.hour);
  EXPECT_EQ((stamp.time >> 5) & 0x3F, c.minute);
  // Five bits cannot count to 59, so seconds are kept in steps of two: 59 is stored as 29 and
  // reads back as 58.
  EXPECT_EQ((stamp.time & 0x1F) * 2, c.second);
}

// Seven year bits hold 0 to 127, hence 1980 to 2107. The cases sit on both sides of each end, and
// an instant outside comes back as the first moment of 1980. The names become test name suffixes,
// so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Instants, DosStampOf,
    ::testing::Values(StampCase{"Ordinary", at(2026, 12, 16, 5, 6, 54), 2026, 12, 16, 5, 6, 54},
                      StampCase{"OddSecondRoundsDown", at(2024, 2, 29, 23, 59, 59), 2024, 2, 29, 23, 59, 58},
                      StampCase{"FirstInstant", at(1980, 1, 1, 0, 0, 0), 1980, 1, 1, 0, 0, 0},
                      StampCase{"LastYear", at(2107, 12, 31, 23, 59, 58), 2107, 12, 31, 23, 59, 58},
                      StampCase{"BeforeRange", at(1979, 12, 31, 23, 59, 59), 1980, 1, 1, 0, 0, 0},
                      StampCase{"UnixEpoch", sys_seconds{}, 1980, 1, 1, 0, 0, 0},
                      StampCase{"AfterRange", at(2108, 1, 1, 0, 0, 0), 1980, 1, 1, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// O_TRUNC starts from an empty file, so size and byte comparisons see only what the writer put
// there.
int create(const std::filesystem::path& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); }

ZipWriteOptions options_at(sys_seconds instant) {
  ZipWriteOptions options;
  options.stamp = dos_stamp(instant);
  return options;
}

// Compresses the content as one last piece without a dictionary, which makes it a complete deflate
// stream. The writer receives the compressed bytes, while end_file takes the checksum and size of
// the uncompressed data. The first error is returned at once, without abandoning the entry; that
// is left to the caller.
Status add_whole_file(ZipWriter& writer, std::string_view name, const std::string& content) {
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  if (Status begun = writer.begin_file(name); !begun) return begun;
  auto compressed = deflate_chunk({}, data, true, 6);
  if (!compressed) return compressed.error();
  if (Status written = writer.write_file_data(*compressed); !written) return written;
  return writer.end_file(crc32_of(data), data.size());
}

TEST(ZipWriter, WritesFoldersAndFilesWithTheirModesMethodsAndOneTime) {
  TempDir dir;
  const auto archive = dir / "out.zip";
  {
    // The inner scope releases the writer before the archive is read back.
    ZipWriter writer(create(archive), options_at(at(2025, 6, 7, 8, 9, 10)));
    ASSERT_TRUE(writer.add_folder("Content/").ok());
    ASSERT_TRUE(add_whole_file(writer, "Content/manifest.json", "{\"a\": 1}").ok());
    ASSERT_TRUE(add_whole_file(writer, "Content/empty", "").ok());
    ASSERT_TRUE(add_whole_file(writer, "Content/caf\xc3\xa9.txt", "accent").ok());
    ASSERT_TRUE(writer.finish().ok());
  }
  const auto entries = read_checked(archive);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entry_names(*entries), (std::vector<std::string>{"Content/", "Content/manifest.json", "Content/empty",
                                                             "Content/caf\xc3\xa9.txt"}));
  for (const ArchiveEntry& entry : *entries) {
    SCOPED_TRACE(entry.name);
    const bool folder = entry.name.back() == '/';
    // Method 0 is stored and 8 is deflate. The empty file counts as deflated too, because its data
    // is an empty but finished stream.
    EXPECT_EQ(entry.method, folder ? 0 : 8);
    // The modes include the Unix file type bits: 040000 marks a directory and 0100000 a regular
    // file.
    EXPECT_EQ(entry.mode, folder ? 040755u : 0100644u);
    EXPECT_EQ(entry.system, 3);  // Unix
    // The instant has an even second, so it survives the two-second steps of the stamp unchanged.
    EXPECT_EQ(entry.date_time, (std::array<int, 6>{2025, 6, 7, 8, 9, 10}));
    // The byte 0xc3 begins the accented letter in UTF-8 and occurs in that one name. Flag 0x800
    // tells readers that a name is UTF-8; plain ASCII names go without it.
    const bool ascii = entry.name.find('\xc3') == std::string::npos;
    EXPECT_EQ(entry.flags, ascii ? 0 : 0x800);
  }
  EXPECT_EQ((*entries)[1].data, "{\"a\": 1}");
  EXPECT_EQ((*entries)[2].data, "");
  EXPECT_EQ((*entries)[3].data, "accent");
}

TEST(ZipWriter, AnArchiveWithoutEntriesIsTheEndRecordAlone) {
  TempDir dir;
  const auto archive = dir / "empty.zip";
  {
    ZipWriter writer(create(archive), {});
    ASSERT_TRUE(writer.finish().ok());
  }
  // An end of central directory record without a comment is 22 bytes long.
  EXPECT_EQ(std::filesystem::file_size(archive), 22u);
  const auto entries = read_checked(archive);
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
}

TEST(ZipWriter, ReleasingTheWriterFinishesTheArchive) {
  TempDir dir;
  const auto archive = dir / "released.zip";
  {
    ZipWriter writer(create(archive), {});
    // No finish call follows: leaving the scope must write the closing records by itself.
    ASSERT_TRUE(writer.add_folder("a/").ok());
  }
  const auto entries = read_checked(archive);
  ASSERT_TRUE(entries);
  EXPECT_EQ(entry_names(*entries), std::vector<std::string>{"a/"});
}

TEST(ZipWriter, AnAbandonedEntryLeavesNoBytesBehind) {
  TempDir dir;
  const auto with_abandoned = dir / "abandoned.zip";
  const auto without = dir / "plain.zip";
  const std::string big(3 << 20, 'x');  // longer than the writer's buffer
  {
    ZipWriter writer(create(with_abandoned), {});
    ASSERT_TRUE(writer.add_folder("kept/").ok());
    ASSERT_TRUE(writer.begin_file("dropped").ok());
    // The bytes are not a deflate stream, which does not matter because the entry is dropped
    // before a reader could see it. Since they outgrow the buffer, abandoning has to undo more
    // than what is still in memory.
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(big.data()), big.size());
    ASSERT_TRUE(writer.write_file_data(data).ok());
    writer.abandon_file();
    ASSERT_TRUE(add_whole_file(writer, "after", "tail").ok());
    ASSERT_TRUE(writer.finish().ok());
  }
  {
    ZipWriter writer(create(without), {});
    ASSERT_TRUE(writer.add_folder("kept/").ok());
    ASSERT_TRUE(add_whole_file(writer, "after", "tail").ok());
    ASSERT_TRUE(writer.finish().ok());
  }
  // Comparing whole files is stricter than listing entries: leftover bytes or shifted offsets
  // would show even where a reader skips over them.
  EXPECT_EQ(testing_support::read_file(with_abandoned), testing_support::read_file(without));
  const auto entries = read_checked(with_abandoned);
  ASSERT_TRUE(entries);
  EXPECT_EQ(entry_names(*entries), (std::vector<std::string>{"kept/", "after"}));
}

TEST(ZipWriter, RefusesMoreEntriesThanTheEndRecordCounts) {
  TempDir dir;
  const auto archive = dir / "count.zip";
  {
    ZipWriter writer(create(archive), {}, ZipLimits{.max_entries = 2});
    ASSERT_TRUE(writer.add_folder("a/").ok());
    ASSERT_TRUE(add_whole_file(writer, "b", "b").ok());
    const Status third = writer.add_folder("c/");
    ASSERT_FALSE(third.ok());
    EXPECT_NE(third.error().message.find("more than 2 entries"), std::string::npos) << third.error().message;
    // Files meet the same count limit as folders, already at begin_file. The refusals must not
    // spoil the archive, so finish still succeeds with the two accepted entries.
    EXPECT_FALSE(writer.begin_file("d").ok());
    ASSERT_TRUE(writer.finish().ok());
  }
  const auto entries = read_checked(archive);
  ASSERT_TRUE(entries);
  EXPECT_EQ(entry_names(*entries), (std::vector<std::string>{"a/", "b"}));
}

TEST(ZipWriter, TheRealEntryCountLimitIsTheClassicOne) {
  TempDir dir;
  const auto archive = dir / "many.zip";
  ZipWriter writer(create(archive), {});
  // The end record counts entries in 16 bits, so 65535 is the most it can state. The numbers 0 to
  // 65534 give that many distinct names.
  for (unsigned i = 0; i < 65535; ++i) ASSERT_TRUE(writer.add_folder(std::to_string(i) + "/").ok());
  EXPECT_FALSE(writer.add_folder("one-too-many/").ok());
  ASSERT_TRUE(writer.finish().ok());
  // The last line of the unzip listing carries the total. The writer is still alive here, so
  // finish alone must have brought the archive to disk.
  const auto listed = testing_support::run_command("unzip -l " + testing_support::quoted(archive) + " | tail -1");
  EXPECT_NE(listed.out.find("65535 files"), std::string::npos) << listed.out;
}

TEST(ZipWriter, AnEntryThatWouldPassTheOffsetLimitIsTakenBackOut) {
  TempDir dir;
  const auto archive = dir / "offsets.zip";
  const std::string content(400, 'q');
  {
    ZipWriter writer(create(archive), {}, ZipLimits{.max_offset = 100});
    ASSERT_TRUE(add_whole_file(writer, "first", "1").ok());
    ASSERT_TRUE(writer.begin_file("second").ok());
    const std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    // These 400 bytes are accepted although they pass the offset limit of 100; the refusal comes
    // from end_file.
    ASSERT_TRUE(writer.write_file_data(raw).ok());
    const Status ended = writer.end_file(crc32_of(raw), raw.size());
    ASSERT_FALSE(ended.ok());
    // The message names the limit plus one: a max_offset of 100 reads as 101 bytes.
    EXPECT_NE(ended.error().message.find("would pass 101 bytes"), std::string::npos) << ended.error().message;
    // After the failed end_file the entry is still there to be taken out, so that finish lists the
    // first one alone.
    writer.abandon_file();
    ASSERT_TRUE(writer.finish().ok());
  }
  const auto entries = read_checked(archive);
  ASSERT_TRUE(entries);
  EXPECT_EQ(entry_names(*entries), std::vector<std::string>{"first"});
}

TEST(ZipWriter, RefusesAnEntryLargerThanTheSizeFieldsHold) {
  TempDir dir;
  ZipWriter writer(create(dir / "sizes.zip"), {}, ZipLimits{.max_entry_size = 10});
  ASSERT_TRUE(writer.begin_file("big").ok());
  // The declared uncompressed size of 11 is over the limit of 10, even though no data was written.
  EXPECT_FALSE(writer.end_file(0, 11).ok());
  writer.abandon_file();
  ASSERT_TRUE(writer.begin_file("big-compressed").ok());
  const std::vector<std::uint8_t> eleven(11, 0);
  // Compressed bytes have the same limit but are refused earlier, as they are written: 11 against
  // 10.
  EXPECT_FALSE(writer.write_file_data(eleven).ok());
}

TEST(ZipWriter, AFailedFinishIsReported) {
  TempDir dir;
  const auto archive = dir / "readonly.zip";
  testing_support::write_file(archive, "");
  // A descriptor open for reading only: every write of the archive fails.
  ZipWriter writer(::open(archive.c_str(), O_RDONLY), {});
  ASSERT_TRUE(writer.add_folder("a/").ok());  // still in the writer's buffer
  EXPECT_FALSE(writer.finish().ok());
  // The failure must stick: a repeated finish may not report success for an archive that was never
  // written.
  EXPECT_FALSE(writer.finish().ok());
}

}  // namespace
}  // namespace vellumark
