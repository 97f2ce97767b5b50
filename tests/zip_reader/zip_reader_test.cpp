// The reader against archives made by other tools, one per compression method, and ZIP64.
#include "platform/zip/zip_reader.hpp"

#include <gtest/gtest.h>
#include <lzma.h>
#include <zstd.h>

#include "tests/zip_reader/zip_fixture.hpp"

namespace vellumark {
namespace {

using namespace testing_zip;

// Reads in odd-sized pieces so that no piece boundary lines up with the decoders' own.
Result<std::string> read_entry(const ZipReader& reader, std::size_t index) {
  // The call must be qualified: inside this namespace the plain name finds this two-argument
  // function, which hides the fixture's.
  return testing_zip::read_entry(reader, index, 7777);
}

// The zip form of LZMA: version, properties size, properties, then a raw stream that ends
// with an end-of-payload marker.
std::string lzma_zip_form(const std::string& plain) {
  // The same options feed the properties and the encoder, so the five bytes describe the very
  // stream that follows them.
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::uint8_t properties[5];
  lzma_properties_encode(filters, properties);
  // The explicit length 4 keeps the closing zero byte, which a plain C string would drop. The last
  // two bytes are the little-endian properties size, 5.
  std::string out("\x10\x02\x05\x00", 4);
  out.append(reinterpret_cast<const char*>(properties), 5);
  // Leaves room for data that grows when packed: 1000 plain bytes get 1000 + 500 + 4096 = 5596,
  // and an empty input still gets 4096.
  std::string raw(plain.size() + plain.size() / 2 + 4096, '\0');
  std::size_t used = 0;
  // `used` goes in as the start offset 0 and comes out as the end of the written bytes, which is
  // where the return statement cuts off the zero padding.
  lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(),
                         reinterpret_cast<std::uint8_t*>(raw.data()), &used, raw.size());
  return out + raw.substr(0, used);
}

// One writing tool and method. A null python_method switches the test to 7z; expected_method is
// the number the entry must carry in the archive.
struct ToolCase {
  const char* name;
  const char* python_method;  // a zipfile constant, or nullptr for 7z's deflate64
  std::uint16_t expected_method;
};

// gtest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const ToolCase& c, std::ostream* out) { *out << c.name; }

class ToolArchive : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolArchive, DecodesEveryEntryToItsContent) {
  TempDir dir;
  const std::string content = sample_content();
  write_file(dir / "content.bin", content);
  const std::string archive = (dir / "made.zip").string();
  if (GetParam().python_method != nullptr) {
    // The shell takes the script in double quotes, so its own strings use single quotes, and the
    // real newlines keep the indented block valid Python. A tool that fails ends the test here,
    // before its absent archive could look like a reader error.
    ASSERT_TRUE(run("cd '" + dir.path().string() + "' && python3 -c \"import zipfile\n"
                    "with zipfile.ZipFile('made.zip', 'w', zipfile." + GetParam().python_method + ") as z:\n"
                    "  z.write('content.bin', 'pack/content.bin')\n"
                    "  z.writestr('pack/empty.txt', b'')\n"
                    "  z.writestr('pack/small.txt', b'small')\"")) << "python3 zipfile";
  } else {
    ASSERT_TRUE(run("cd '" + dir.path().string() + "' && 7z a -tzip -mm=Deflate64 made.zip content.bin >/dev/null"))
        << "7z (p7zip-full) is needed";
  }
  auto reader = ZipReader::open(archive);
  ASSERT_TRUE(reader.ok()) << reader.error().message;
  // Without this, an archive read as empty would pass, since the loop would check nothing.
  ASSERT_GE(reader->entry_count(), 1u);
  for (std::size_t i = 0; i < reader->entry_count(); ++i) {
    const ZipEntryInfo& info = reader->entry(i);
    // An empty entry's method is not checked: a writer may store it plainly whatever method was
    // asked for.
    if (info.uncompressed_size > 0) {
      EXPECT_EQ(info.method, GetParam().expected_method) << info.name;
    }
    auto data = read_entry(*reader, i);
    ASSERT_TRUE(data.ok()) << info.name << ": " << data.error().message;
    // The suffix covers both tools: Python writes pack/content.bin, 7z writes content.bin. A name
    // that matches neither branch must be empty, like pack/empty.txt.
    const std::string expected = info.name.ends_with("content.bin") ? content
                                 : info.name == "pack/small.txt"    ? "small"
                                                                    : "";
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole content.
    EXPECT_TRUE(*data == expected) << info.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, ToolArchive,
                         ::testing::Values(ToolCase{"Stored", "ZIP_STORED", 0}, ToolCase{"Deflate", "ZIP_DEFLATED", 8},
                                           ToolCase{"Bzip2", "ZIP_BZIP2", 12}, ToolCase{"Lzma", "ZIP_LZMA", 14},
                                           ToolCase{"Deflate64", nullptr, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZipReader, DecodesZstandardAndXzEntries) {
  TempDir dir;
  const std::string content = sample_content();
  // One compressed frame serves both method numbers, 93 and 20, and opens the two-frame entry, so
  // a failure in just one of them points at the method or frame handling and not at the data.
  const std::string zstd = zstd_compress(content);
  const FixtureArchive archive{{
      FixtureEntry{"zstd.bin", content, 93, zstd},
      FixtureEntry{"zstd-old-id.bin", content, 20, zstd},
      // Two frames one after the other make one entry.
      FixtureEntry{"zstd-frames.bin", content + "tail", 93, zstd + zstd_compress("tail")},
      FixtureEntry{"xz.bin", content, 95, xz_compress(content)},
  }};
  write_file(dir / "a.zip", build_zip(archive));
  auto reader = ZipReader::open((dir / "a.zip").string());
  ASSERT_TRUE(reader.ok()) << reader.error().message;
  for (std::size_t i = 0; i < archive.entries.size(); ++i) {
    auto data = read_entry(*reader, i);
    ASSERT_TRUE(data.ok()) << archive.entries[i].name << ": " << data.error().message;
    EXPECT_TRUE(*data == archive.entries[i].plain) << archive.entries[i].name;
  }
}

TEST(ZipReader, DecodesLzmaWithAndWithoutTheEndMarkerFlag) {
  // Flag bit 1 says the stream ends with a marker; without it the declared size ends it, and
  // a marker right at that size is accepted as well.
  TempDir dir;
  const std::string content = sample_content();
  const std::string packed = lzma_zip_form(content);
  // Both entries hold identical bytes, marker included. Only the last field, the flags, differs: 2
  // has bit 1 set, 0 has it clear.
  write_file(dir / "a.zip", build_zip({{FixtureEntry{"marked", content, 14, packed, 2},
                                        FixtureEntry{"sized", content, 14, packed, 0}}}));
  auto reader = ZipReader::open((dir / "a.zip").string());
  ASSERT_TRUE(reader.ok()) << reader.error().message;
  for (std::size_t i = 0; i < 2; ++i) {
    auto data = read_entry(*reader, i);
    ASSERT_TRUE(data.ok()) << reader->entry(i).name << ": " << data.error().message;
    EXPECT_TRUE(*data == content) << reader->entry(i).name;
  }
}

TEST(ZipReader, ReadsZip64RecordsAndExtraFields) {
  TempDir dir;
  const std::string content = sample_content();
  const FixtureArchive archive{{FixtureEntry{"first.txt", "one", 0, std::nullopt, 0, {}, {}, true},
                                FixtureEntry{"second.bin", content, 8, deflate_raw(content), 0, {}, {}, true},
                                FixtureEntry{"third.txt", "three"}},
                               true};
  write_file(dir / "a.zip", build_zip(archive));
  auto reader = ZipReader::open((dir / "a.zip").string());
  ASSERT_TRUE(reader.ok()) << reader.error().message;
  ASSERT_EQ(reader->entry_count(), 3u);
  EXPECT_EQ(reader->entry(1).uncompressed_size, content.size());
  EXPECT_EQ(*read_entry(*reader, 0), "one");
  EXPECT_TRUE(*read_entry(*reader, 1) == content);
  EXPECT_EQ(*read_entry(*reader, 2), "three");
}

TEST(ZipReader, ReadsPythonZip64Archive) {
  // More than 65535 entries makes zipfile write the ZIP64 end records; force_zip64 adds the
  // ZIP64 extra field to the local headers.
  TempDir dir;
  // The list exists only for its writestr calls, which make entries 0 to 65599; last.txt follows
  // as index 65600.
  ASSERT_TRUE(run("cd '" + dir.path().string() + "' && python3 -c \"import zipfile\n"
                  "with zipfile.ZipFile('big.zip', 'w') as z:\n"
                  "  [z.writestr('e/%d' % i, str(i)) for i in range(65600)]\n"
                  "  f = z.open('last.txt', 'w', force_zip64=True); f.write(b'last'); f.close()\""));
  auto reader = ZipReader::open((dir / "big.zip").string());
  ASSERT_TRUE(reader.ok()) << reader.error().message;
  // The older end record counts entries in 16 bits, at most 65535, so 65601 can only come from the
  // ZIP64 one.
  ASSERT_EQ(reader->entry_count(), 65601u);
  EXPECT_EQ(*read_entry(*reader, 65599), "65599");
  EXPECT_EQ(reader->entry(65600).name, "last.txt");
  EXPECT_EQ(*read_entry(*reader, 65600), "last");
}

TEST(ZipReader, TellsFoldersByTheirTrailingSeparator) {
  // A backslash ends a folder name too, a separator in the middle does not count, and the empty
  // name must answer false although it has no last character.
  for (const auto& [name, folder] : std::vector<std::pair<std::string, bool>>{
           {"a/", true}, {"a\\", true}, {"a", false}, {"a/b.txt", false}, {"", false}}) {
    ZipEntryInfo info;
    info.name = name;
    EXPECT_EQ(info.is_folder(), folder) << name;
  }
}

}  // namespace
}  // namespace vellumark
