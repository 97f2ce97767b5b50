// The reader against damaged and hostile archives: every lie is an error, never a crash, a hang
// or an allocation the file's size does not justify.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>

#include "platform/zip/zip_reader.hpp"
#include "tests/zip_reader/zip_fixture.hpp"

namespace vellumark {
namespace {

using namespace testing_zip;

// Builds small archives in memory with build_zip, spoils one property of each through the
// fixture's override fields or by patching bytes, and checks how the reader responds. Archive-wide
// faults must make ZipReader::open fail, while faults of a single entry must let the archive open
// and appear only when that entry is opened or read. The two parameterized suites follow that
// split, BadEntry for entries and BadArchive for whole archives, and the separate tests cover
// bombs, patched offsets, truncation and special files. Byte archives pass through open_bytes,
// which rewrites a.zip in the test's own TempDir on each call. Patched positions are computed from
// record sizes and the lengths of names and contents, so changing a fixture's text means
// recomputing them.
Result<ZipReader> open_bytes(const TempDir& dir, const std::string& bytes) {
  write_file(dir / "a.zip", bytes);
  return ZipReader::open((dir / "a.zip").string());
}

struct EntryCase {
  // Also becomes the test's name suffix, so it must be unique in the suite and hold only letters,
  // digits and underscores.
  const char* name;
  FixtureEntry entry;
  const char* error;  // the reader's error, from opening or reading the entry
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the raw
// bytes of the struct.
void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

class BadEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(BadEntry, FailsWithItsReasonAndLeavesOtherEntriesReadable) {
  TempDir dir;
  // The healthy second entry shows that a fault in entry 0 stays confined to it.
  auto reader = open_bytes(dir, build_zip({{GetParam().entry, FixtureEntry{"after.txt", "fine"}}}));
  ASSERT_TRUE(reader.ok()) << reader.error().message;
  auto data = read_entry(*reader, 0);
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.error().message, GetParam().error);
  EXPECT_EQ(*read_entry(*reader, 1), "fine");
}

// Long enough that its deflated form exceeds 20 bytes, so the truncated cases really cut the
// stream, and far above the 1000 bytes one case declares.
const std::string BIG(100000, 'x');

// Entry initializers run name, content, method, packed bytes, flags, CRC, declared size, with {}
// leaving an override unset. Byte strings that contain a zero need their explicit length, or they
// would end at it. Deflate reads bits from the low end: 0x07 is a final block of the invalid type
// 3. In 03 02 00, the first three bits give a final fixed block, the next seven, 0000001, are code
// 257 (a match of length 3), and the five zero bits after them mean distance 1, with no output yet
// to copy.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadEntry,
    ::testing::Values(
        EntryCase{"WrongCrc", {"a.txt", "hello", 0, {}, 0, 0x12345678u}, "the entry's CRC-32 does not match its data"},
        EntryCase{"DataPastDeclaredSize",
                  {"a.txt", BIG, 8, deflate_raw(BIG), 0, {}, 1000},
                  "the entry's data runs past its declared size"},
        EntryCase{"DataShorterThanDeclared",
                  {"a.txt", "hello", 8, deflate_raw("hello"), 0, {}, 6},
                  "the entry's data is shorter than its declared size"},
        EntryCase{"TruncatedDeflate",
                  {"a.txt", BIG, 8, deflate_raw(BIG).substr(0, 20)},
                  "the compressed data ends too early"},
        EntryCase{"GarbageDeflate",
                  {"a.txt", "hello", 8, std::string("\xff\xff\xff\xff", 4)},
                  "damaged deflate data: invalid block type"},
        EntryCase{"GarbageDeflate64",
                  {"a.txt", "hello", 9, std::string("\x07\x00", 2)},
                  "the compressed data has an invalid block type"},
        // A fixed block whose first code is a match: nothing yet to copy from.
        EntryCase{"Deflate64MatchBeforeAnyData",
                  {"a.txt", "hello", 9, std::string("\x03\x02\x00", 3)},
                  "the compressed data reaches back too far"},
        EntryCase{"TruncatedDeflate64",
                  {"a.txt", BIG, 9, deflate_raw(BIG).substr(0, 20)},
                  "the compressed data ends too early"},
        EntryCase{"StoredSizesDisagree", {"a.txt", "hello", 0, std::string("hell")}, "a stored entry's sizes disagree"},
        EntryCase{"Encrypted", {"a.txt", "hello", 0, {}, 1}, "the entry is encrypted"},
        EntryCase{"UnknownMethod", {"a.txt", "hello", 99}, "unsupported compression method 99"},
        EntryCase{"GarbageZstd", {"a.txt", "hello", 93, std::string("nonsense")},
                  "damaged Zstandard data: Unknown frame descriptor"},
        EntryCase{"GarbageXz", {"a.txt", "hello", 95, std::string("nonsense, longer than any header")}, "damaged LZMA or XZ data"},
        EntryCase{"GarbageBzip2", {"a.txt", "hello", 12, std::string("nonsense")}, "damaged bzip2 data"},
        EntryCase{"ShortLzmaHeader", {"a.txt", "hello", 14, std::string("\x09\x14", 2)},
                  "the LZMA header is cut short"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZipReaderHostile, DeflateBombStopsAtTheDeclaredSize) {
  // 64 MiB of zeros deflate to about 64 KiB; declared as 10 bytes, only 10 are handed out.
  const std::string zeros(64u << 20, '\0');
  TempDir dir;
  auto reader = open_bytes(dir, build_zip({{FixtureEntry{"bomb", zeros, 8, deflate_raw(zeros), 0, {}, 10}}}));
  ASSERT_TRUE(reader.ok());
  auto entry = reader->open_entry(0);
  ASSERT_TRUE(entry.ok());
  // Far larger than the declared 10 bytes, so the limit on the first read comes from the reader
  // and not from the buffer.
  std::vector<std::uint8_t> piece(1 << 20);
  auto first = entry->read(piece.data(), piece.size());
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, 10u);
  // The excess is reported only on the next call, after the 10 permitted bytes were delivered; a
  // caller must read on to the end to learn that the entry is bad.
  auto second = entry->read(piece.data(), piece.size());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message, "the entry's data runs past its declared size");
}

TEST(ZipReaderHostile, LocalHeaderOutsideTheArchiveFailsTheEntry) {
  TempDir dir;
  std::string bytes = build_zip({{FixtureEntry{"a.txt", "hello"}}});
  // The central record's header offset sits 4 bytes before the end record (22 bytes).
  const std::size_t offset_field = bytes.size() - 22 - 5 - 4;
  // The offset is little-endian, so this sets its top byte and turns 0 into 0x7f000000, far beyond
  // this tiny file.
  bytes[offset_field + 3] = '\x7f';
  auto reader = open_bytes(dir, bytes);
  ASSERT_TRUE(reader.ok()) << reader.error().message;
  auto data = read_entry(*reader, 0);
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.error().message, "the local header lies outside the archive");
}

struct ArchiveCase {
  const char* name;
  std::string bytes;
  // When null, the case only requires that opening fails, whatever the message.
  const char* error = nullptr;  // the reader's reason, where the case is about one
};

void PrintTo(const ArchiveCase& c, std::ostream* out) { *out << c.name; }

class BadArchive : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(BadArchive, IsRefused) {
  TempDir dir;
  auto reader = open_bytes(dir, GetParam().bytes);
  ASSERT_FALSE(reader.ok());
  if (GetParam().error != nullptr) {
    EXPECT_EQ(reader.error().message, GetParam().error);
  }
}

// build_zip copies the declared count into the per-disk count too, so the two agree and the count
// itself is what is wrong. With 2^60 entries, multiplying by the 46-byte minimum record size would
// overflow 64 bits.
std::string with_count(std::uint64_t count, bool zip64) {
  FixtureArchive archive{{FixtureEntry{"a.txt", "hello"}}, zip64, count};
  return build_zip(archive);
}

// data_into_directory and the next-entry test rely on these 5-byte names and 5-byte contents in
// their offsets.
const FixtureEntry HELLO{"a.txt", "hello"};
const FixtureEntry WORLD{"b.txt", "world"};

// The only entry's compressed size raised so that its data would run into the directory.
std::string data_into_directory() {
  std::string bytes = build_zip({{HELLO}});
  // The directory starts after one local header: 30 fixed bytes, 5 of name and 5 of data.
  const std::size_t central = 30 + 5 + 5;
  // Byte 20 of a central record is the low byte of the compressed size. Raised from 5 to 20, it
  // puts the data at 35 to 55, past the directory's start at 40.
  bytes[central + 20] = 20;
  return bytes;
}

std::string with_directory_offset(std::uint32_t offset) {
  std::string bytes = build_zip({{FixtureEntry{"a.txt", "hello"}}});
  // The end record closes with the 4-byte directory offset and a 2-byte comment length, so the
  // offset starts 6 bytes from the end; it is written low byte first.
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - 6 + i] = static_cast<char>(offset >> (8 * i));
  return bytes;
}

// Archive initializers run entries, ZIP64 end, declared count, per-disk count, repeats, slack.
// Repeats adjust the count to match: one entry with 9 repeats declares 10 records, so only the
// shared data is wrong. The 46 zero bytes of slack are as long as a central record without a name,
// yet carry no record signature.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadArchive,
    ::testing::Values(ArchiveCase{"Empty", ""}, ArchiveCase{"Text", "this is not a zip archive at all, really"},
                      ArchiveCase{"HugeCount", with_count(65535, false)},
                      ArchiveCase{"HugeZip64Count", with_count(std::uint64_t{1} << 60, true)},
                      ArchiveCase{"CountAboveRecords", with_count(2, false)},
                      ArchiveCase{"CountBelowRecords", build_zip({{HELLO, WORLD}, false, 1}),
                                  "the central directory holds more than its entry count says"},
                      ArchiveCase{"Zip64CountBelowRecords", build_zip({{HELLO, WORLD}, true, 1}),
                                  "the central directory holds more than its entry count says"},
                      ArchiveCase{"DirectorySizeAboveRecords",
                                  build_zip({{HELLO}, false, {}, {}, 0, std::string(46, '\0')}),
                                  "the central directory holds more than its entry count says"},
                      ArchiveCase{"DiskCountDisagrees", build_zip({{HELLO, WORLD}, false, {}, 1}),
                                  "the end record's entry counts disagree"},
                      ArchiveCase{"Zip64DiskCountDisagrees", build_zip({{HELLO, WORLD}, true, {}, 1}),
                                  "the end record's entry counts disagree"},
                      ArchiveCase{"TenRecordsShareOneEntrysData", build_zip({{HELLO}, false, {}, {}, 9}),
                                  "entries of the archive overlap"},
                      ArchiveCase{"RecordsOfTwoEntriesShareData", build_zip({{HELLO, WORLD}, true, {}, {}, 1}),
                                  "entries of the archive overlap"},
                      ArchiveCase{"DataRunsIntoTheDirectory", data_into_directory(), "entries of the archive overlap"},
                      ArchiveCase{"DirectoryPastTheEnd", with_directory_offset(0x7fffffff)},
                      ArchiveCase{"LocatorPointsOutside",
                                  [] {
                                    // The patch below hits the highest byte of the 64-bit offset,
                                    // making it enormous.
                                    std::string b = build_zip({{FixtureEntry{"a.txt", "hi"}}, true});
                                    // the locator's record offset: 20 + 22 bytes from the end, 8 in
                                    b[b.size() - 22 - 20 + 8 + 7] = '\x7f';
                                    return b;
                                  }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZipReaderHostile, EveryTruncationFailsCleanly) {
  const std::string content = sample_content().substr(0, 20000);
  const std::string whole = build_zip({{FixtureEntry{"a/", ""}, FixtureEntry{"a/b.bin", content, 8, deflate_raw(content)},
                                        FixtureEntry{"c.txt", "see"}}});
  TempDir dir;
  // Steps of 7 keep the number of files near 3,000 and still cut inside the final 22-byte end
  // record at least three times.
  for (std::size_t length = 0; length < whole.size(); length += 7) {
    auto reader = open_bytes(dir, whole.substr(0, length));
    EXPECT_FALSE(reader.ok()) << length;
  }
  auto reader = open_bytes(dir, whole);
  ASSERT_TRUE(reader.ok());
  // Compared inside EXPECT_TRUE so that a mismatch does not print 20,000 binary bytes.
  EXPECT_TRUE(*read_entry(*reader, 1) == content);
}

TEST(ZipReaderHostile, DataThatRunsIntoTheNextEntryFailsTheEntry) {
  // Raised by less than the local header's name, the size passes the directory's check; the
  // local header shows that the data would take in the next entry's header.
  std::string bytes = build_zip({{FixtureEntry{"first-entry.txt", "hello"}, WORLD}});
  // Two local headers of 30 bytes, names of 15 and 5, and two contents of 5 put the directory at
  // 90.
  const std::size_t central = 2 * 30 + 15 + 5 + 5 + 5;
  // With size 15, the header and data without the name end at 45, before the next entry at 50;
  // counting the 15-byte name they end at 60.
  bytes[central + 20] = 5 + 10;
  TempDir dir;
  auto reader = open_bytes(dir, bytes);
  ASSERT_TRUE(reader.ok()) << reader.error().message;
  auto data = read_entry(*reader, 0);
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.error().message, "the entry's data runs into the next entry");
  EXPECT_EQ(*read_entry(*reader, 1), "world");
}

TEST(ZipReaderHostile, AnythingButARegularFileIsRefusedWithoutWaiting) {
  TempDir dir;
  // A named pipe with no writer would block a plain open for ever.
  ASSERT_EQ(::mkfifo((dir / "pipe.zip").c_str(), 0600), 0);
  // Opened on another thread so that a blocked open can be timed out.
  auto opening = std::async(std::launch::async, [&] { return ZipReader::open((dir / "pipe.zip").string()); });
  // Recording a failure alone would not end the test, since both get() and the destructor of a
  // std::async future wait for the task.
  if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Unblock the open so that the test can end.
    UniqueFd writer(::open((dir / "pipe.zip").c_str(), O_WRONLY | O_NONBLOCK));
    ADD_FAILURE() << "opening a named pipe blocked";
  }
  auto pipe = opening.get();
  ASSERT_FALSE(pipe.ok());
  EXPECT_EQ(pipe.error().message, (dir / "pipe.zip").string() + " is not a regular file");
  // A directory can be opened for reading on Linux, and /dev/zero never reaches an end, so a
  // successful open alone proves nothing about the file.
  for (const std::string& path : {dir.path().string(), std::string("/dev/zero")}) {
    auto reader = ZipReader::open(path);
    ASSERT_FALSE(reader.ok()) << path;
    EXPECT_EQ(reader.error().message, path + " is not a regular file");
  }
  EXPECT_FALSE(ZipReader::open((dir / "missing.zip").string()).ok());
}

}  // namespace
}  // namespace vellumark
