// Entry names as text: the UTF-8 flag, code page 437 from older tools, and the Unicode Path
// extra field with its check against the stored name.
#include <gtest/gtest.h>

#include "platform/zip/zip_reader.hpp"
#include "tests/zip_reader/zip_fixture.hpp"

namespace vellumark {
namespace {

using namespace testing_zip;

constexpr std::uint16_t UTF8_FLAG = 1u << 11;

// An extended-timestamp field, as most tools write one before the Unicode Path field.
std::string timestamp_field() {
  std::string field;
  put16(field, 0x5455);
  put16(field, 5);
  field += '\x01';
  put32(field, 1700000000);
  return field;
}

struct NameCase {
  const char* label;
  std::string stored;
  std::uint16_t flags;
  std::string extra;
  std::string text;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class EntryName : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryName, IsReadAsText) {
  const NameCase& c = GetParam();
  FixtureEntry entry{c.stored, "x"};
  entry.flags = c.flags;
  entry.extra = c.extra;
  TempDir dir;
  write_file(dir / "a.zip", build_zip({{entry}}));
  auto reader = ZipReader::open((dir / "a.zip").string());
  ASSERT_TRUE(reader.ok()) << reader.error().message;
  EXPECT_EQ(reader->entry(0).name, c.text);
  EXPECT_EQ(*read_entry(*reader, 0), "x");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryName,
    ::testing::Values(
        NameCase{"Cp437Letters", "\x80" "a\x82\xab.txt", 0, "", "\u00c7a\u00e9\u00bd.txt"},
        NameCase{"Cp437BoxesAndGreek", "\xc9\xcd\xbb\xe0\xe1/", 0, "", "\u2554\u2550\u2557\u03b1\u00df/"},
        NameCase{"Utf8WithoutTheFlag", "caf\xc3\xa9.txt", 0, "", "caf\u00e9.txt"},
        NameCase{"Utf8WithTheFlag", "caf\xc3\xa9.txt", UTF8_FLAG, "", "caf\u00e9.txt"},
        NameCase{"UnicodePathMatches", "Ma?ana.txt", 0, unicode_path_field("Ma?ana.txt", "Ma\u00f1ana.txt"),
                 "Ma\u00f1ana.txt"},
        NameCase{"UnicodePathAfterAnotherField", "Ma?ana.txt", 0,
                 timestamp_field() + unicode_path_field("Ma?ana.txt", "Ma\u00f1ana.txt"), "Ma\u00f1ana.txt"},
        // A tool renamed the entry and left the field of the old name behind.
        NameCase{"UnicodePathOfAnOldName", "Ma\xa4" "ana.txt", 0, unicode_path_field("old.txt", "old.txt"),
                 "Ma\u00f1ana.txt"},
        NameCase{"UnicodePathNotUtf8", "a\x80", 0, unicode_path_field("a\x80", "\xff"), "a\u00c7"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(EntryName, ArchiveFromPythonWithCodePage437NamesIsReadAsPythonReadsIt) {
  TempDir dir;
  // zipfile writes non-ASCII names as UTF-8; older tools wrote code page 437 without the flag,
  // which is what the patched encoder below does. zipfile reads such names back as cp437.
  write_file(dir / "make.py",
             "import zipfile\n"
             "zipfile.ZipInfo._encodeFilenameFlags = lambda self: (self.filename.encode('cp437'), self.flag_bits)\n"
             "with zipfile.ZipFile('cp437.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
             "    z.writestr('P\\u00e2t\\u00e9/', b'')\n"
             "    z.writestr('P\\u00e2t\\u00e9/\\u00d1and\\u00fa \\u00bd.txt', b'content')\n"
             "with zipfile.ZipFile('cp437.zip') as z, open('names.txt', 'w', encoding='utf-8') as out:\n"
             "    out.write('|'.join(z.namelist()))\n");
  ASSERT_TRUE(run("cd '" + dir.path().string() + "' && python3 make.py")) << "python3 zipfile";
  auto reader = ZipReader::open((dir / "cp437.zip").string());
  ASSERT_TRUE(reader.ok()) << reader.error().message;
  ASSERT_EQ(reader->entry_count(), 2u);
  EXPECT_EQ(reader->entry(1).flags & UTF8_FLAG, 0);
  EXPECT_EQ(reader->entry(0).name + "|" + reader->entry(1).name, read_file(dir / "names.txt"));
  EXPECT_EQ(reader->entry(1).name, "P\u00e2t\u00e9/\u00d1and\u00fa \u00bd.txt");
  EXPECT_EQ(*read_entry(*reader, 1), "content");
}

}  // namespace
}  // namespace vellumark
