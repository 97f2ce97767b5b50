// A page's read of one archive entry: every codec the reader knows decodes, inside the scopes
// only, and an entry that is missing, a folder, too large or damaged is refused by name.
#include "platform/shell/services/archive_entry.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "config/permission_set.hpp"
#include "platform/shell/services/fs_service.hpp"
#include "tests/zip_reader/zip_fixture.hpp"

namespace vellumark::shell {
namespace {

namespace fs = std::filesystem;
using namespace testing_zip;

// Checks the read_file command when it is asked for an entry inside an archive. Each test writes
// an archive into a temporary folder, sends the command's JSON arguments through call_fs_service
// and compares the answer's bytes or error text. ArchiveEntryTest prepares the folders and the
// scope that decides which paths may be read; InnerArchiveTest adds an archive that holds another
// archive, for listing and reading one level down.
const std::string MANIFEST = R"({"format_version": 2, "header": {"name": "pack.name"}, "modules": [{"type": "resources"}]})";

// Gives each test its own folder tree and scope. Downloads is inside the scope, while Desktop
// exists on disk but is left out, so a refusal there is about permission and not about a missing
// folder.
class ArchiveEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resolved first, so that a symbolic link in the temporary path cannot make the tests' paths
    // differ from resolved ones in scopes and error texts.
    root_ = fs::canonical(dir_.path());
    fs::create_directories(root_ / "data/Vellumark");
    fs::create_directories(root_ / "Downloads");
    fs::create_directories(root_ / "Desktop");
    // The state folder is named here without being created; the scope must still be built.
    auto scope = FsScope::create(main_capability_policy(), ScopeFolders{(root_ / "data/Vellumark").string(),
                                                                        (root_ / "state").string(),
                                                                        (root_ / "Downloads").string()});
    ASSERT_TRUE(scope.ok());
    // The scope is an optional because it can be made only now, once the folders exist.
    scope_.emplace(std::move(*scope));
  }

  // Goes through the command by its name and JSON arguments, as a page's call does, so argument
  // checks and scope checks are part of what is tested.
  CommandAnswer read(const fs::path& archive, const std::string& entry) {
    return call_fs_service(*scope_, "read_file", Json{{"path", archive.string()}, {"entry", entry}}, {});
  }

  static std::string text_of(const CommandAnswer& answer) {
    return std::string(answer.bytes.begin(), answer.bytes.end());
  }

  TempDir dir_;
  fs::path root_;
  std::optional<FsScope> scope_;
};

// One codec together with the outside tool that writes it, so the decoder is tried on archives
// that the project's own fixture did not build.
struct ToolCase {
  const char* name;
  // A python3 zipfile method, or nullptr for 7z's deflate64.
  const char* python_method;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const ToolCase& c, std::ostream* out) { *out << c.name; }

class ArchiveEntryByTool : public ArchiveEntryTest, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ArchiveEntryByTool, AnswersTheDecodedEntry) {
  const fs::path downloads = root_ / "Downloads";
  write_file(downloads / "pack/manifest.json", MANIFEST);
  // Long enough that deflate64 reaches back past what deflate can.
  write_file(downloads / "pack/texts/en_US.lang", sample_content());
  if (GetParam().python_method != nullptr) {
    // The command changes into Downloads first so that the names stored are relative, such as
    // pack/manifest.json. The method given to ZipFile applies to both write calls.
    ASSERT_TRUE(run("cd '" + downloads.string() + "' && python3 -c \"import zipfile\n"
                    "with zipfile.ZipFile('p.zip', 'w', zipfile." + GetParam().python_method + ") as z:\n"
                    "  z.write('pack/manifest.json')\n"
                    "  z.write('pack/texts/en_US.lang')\"")) << "python3 zipfile";
  } else {
    // 7z walks the pack folder itself and stores the same relative names, so the loop below serves
    // both tools.
    ASSERT_TRUE(run("cd '" + downloads.string() + "' && 7z a -tzip -mm=Deflate64 p.zip pack >/dev/null"))
        << "7z (p7zip-full) is needed";
  }
  for (const char* entry : {"pack/manifest.json", "pack/texts/en_US.lang"}) {
    const CommandAnswer answer = read(downloads / "p.zip", entry);
    ASSERT_FALSE((answer.kind == CommandAnswer::Kind::error)) << entry << ": " << answer.error;
    // Compared inside EXPECT_TRUE, so a mismatch names the entry without printing the whole long
    // text.
    EXPECT_TRUE(text_of(answer) == read_file(downloads / entry)) << entry;
  }
}

// The name becomes the last part of the test's name, as in AnswersTheDecodedEntry/Bzip2, so it
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Methods, ArchiveEntryByTool,
                         ::testing::Values(ToolCase{"Bzip2", "ZIP_BZIP2"}, ToolCase{"Lzma", "ZIP_LZMA"},
                                           ToolCase{"Deflate64", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveEntryTest, DecodesZstandardAndXzEntriesAndTakesTheLaterOfTwoNames) {
  const fs::path archive = root_ / "Downloads/p.zip";
  // Methods 93 and 95 are zip's numbers for Zstandard and XZ. The first two entries share a name
  // and differ in content, so the answer shows which of them was taken.
  write_file(archive, build_zip({{
                          FixtureEntry{"R/manifest.json", "{\"old\": true}", 93, zstd_compress("{\"old\": true}")},
                          FixtureEntry{"R/manifest.json", MANIFEST, 93, zstd_compress(MANIFEST)},
                          FixtureEntry{"R\\texts\\en_US.lang", "pack.name=Red", 95, xz_compress("pack.name=Red")},
                      }}));
  const CommandAnswer manifest = read(archive, "R/manifest.json");
  ASSERT_FALSE((manifest.kind == CommandAnswer::Kind::error)) << manifest.error;
  EXPECT_EQ(text_of(manifest), MANIFEST);
  // The page asks by the name with "/", as it lists every name.
  const CommandAnswer lang = read(archive, "R/texts/en_US.lang");
  ASSERT_FALSE((lang.kind == CommandAnswer::Kind::error)) << lang.error;
  EXPECT_EQ(text_of(lang), "pack.name=Red");
}

TEST_F(ArchiveEntryTest, RefusesWhatItCannotAnswerAndNamesTheEntry) {
  const fs::path archive = root_ / "Downloads/p.zip";
  // After the compressed data come the flags and the CRC-32. broken.json carries a checksum that
  // does not fit its data, and secret.json sets flag bit 0, zip's mark for an encrypted entry,
  // though its data is plain.
  write_file(archive, build_zip({{
                          FixtureEntry{"R/", ""},
                          FixtureEntry{"R/broken.json", MANIFEST, 93, zstd_compress(MANIFEST), 0, 0x1234u},
                          FixtureEntry{"R/secret.json", MANIFEST, 93, zstd_compress(MANIFEST), 1},
                      }}));
  write_file(root_ / "Downloads/notes.txt", "not an archive");
  const std::string path = archive.string();
  struct Case {
    const char* name;
    fs::path archive;
    const char* entry;
    // The start of the expected message. What follows it, such as the decoder's own reason, is
    // left open.
    std::string error;
  };
  const Case cases[] = {
      {"missing", archive, "R/manifest.json", "failed to read_file " + path + ": R/manifest.json is not in the archive"},
      {"folder", archive, "R/", "failed to read_file " + path + ": R/ is a folder"},
      {"damaged", archive, "R/broken.json", "failed to read_file " + path + ": cannot read R/broken.json: "},
      {"encrypted", archive, "R/secret.json", "failed to read_file " + path + ": cannot read R/secret.json: "},
      {"not an archive", root_ / "Downloads/notes.txt", "R/manifest.json", "failed to read_file "},
  };
  for (const Case& c : cases) {
    const CommandAnswer answer = read(c.archive, c.entry);
    ASSERT_TRUE((answer.kind == CommandAnswer::Kind::error)) << c.name;
    EXPECT_TRUE(answer.error.starts_with(c.error)) << c.name << ": " << answer.error;
  }
}

TEST_F(ArchiveEntryTest, AnArchiveOutsideTheScopesIsNeverOpened) {
  const fs::path archive = root_ / "Desktop/p.zip";
  // The archive is sound and the entry exists, so the scope is the one thing that can refuse this
  // read.
  write_file(archive, build_zip({{FixtureEntry{"manifest.json", MANIFEST, 93, zstd_compress(MANIFEST)}}}));
  const CommandAnswer answer = read(archive, "manifest.json");
  ASSERT_TRUE((answer.kind == CommandAnswer::Kind::error));
  EXPECT_NE(answer.error.find("outside the permitted folders"), std::string::npos) << answer.error;
  EXPECT_TRUE(answer.bytes.empty());
}

TEST_F(ArchiveEntryTest, AnEntryLargerThanTheLimitIsNotDecoded) {
  const fs::path archive = root_ / "Downloads/p.zip";
  // A bomb: a few kilobytes that would decode to more than the limit.
  const std::string huge(ARCHIVE_ENTRY_LIMIT + 1, 'a');
  // The entry states its true size here, one byte over the limit, and the message repeats that
  // number.
  write_file(archive, build_zip({{FixtureEntry{"big.lang", huge, 93, zstd_compress(huge)}}}));
  const CommandAnswer answer = read(archive, "big.lang");
  ASSERT_TRUE((answer.kind == CommandAnswer::Kind::error));
  EXPECT_EQ(answer.error, fmt::format("failed to read_file {}: cannot read big.lang: {} bytes is more than {}", archive.string(),
                                      ARCHIVE_ENTRY_LIMIT + 1, ARCHIVE_ENTRY_LIMIT));
  // An entry that says it is small and decodes to more stops at what it said.
  write_file(archive, build_zip({{FixtureEntry{"liar.lang", huge, 93, zstd_compress(huge), 0, std::nullopt, 16}}}));
  const CommandAnswer liar = read(archive, "liar.lang");
  // The entry claims 16 bytes. The limit check has nothing against that number, so this refusal
  // has to come from decoding.
  ASSERT_TRUE((liar.kind == CommandAnswer::Kind::error));
  EXPECT_TRUE(liar.error.starts_with(fmt::format("failed to read_file {}: cannot read liar.lang: ", archive.string()))) << liar.error;
}

TEST_F(ArchiveEntryTest, AnswersOnlyTheLinesThatHoldOneOfTheTexts) {
  const fs::path archive = root_ / "Downloads/p.zip";
  // Mixes the cases that matter for splitting: "\r\n" and "\n" endings, an empty line and a last
  // line with no ending.
  const std::string lang =
      "tile.a.name=A\r\n  pack.name = Red\r\n## pack.description in a comment\nxpack.name=no\n\npack.description=Last";
  write_file(archive, build_zip({{FixtureEntry{"R/texts/en_US.lang", lang, 93, zstd_compress(lang)}}}));
  const auto read_lines = [&](const Json& keys) {
    return call_fs_service(*scope_, "read_file", Json{{"path", archive.string()}, {"entry", "R/texts/en_US.lang"}, {"linesContaining", keys}}, {});
  };
  // The test is whether a line contains the text, not whether its key equals it. That is why the
  // comment line and "xpack.name=no" are kept, while "tile.a.name=A" and the empty line are
  // dropped.
  const CommandAnswer names = read_lines(Json::array({"pack.name", "pack.description"}));
  ASSERT_FALSE((names.kind == CommandAnswer::Kind::error)) << names.error;
  // Each kept line as it stands, "\r" and all; the last one gets the "\n" the file ends without.
  EXPECT_EQ(text_of(names), "  pack.name = Red\r\n## pack.description in a comment\nxpack.name=no\npack.description=Last\n");
  // No match gives an empty text.
  EXPECT_EQ(text_of(read_lines(Json::array({"absent"}))), "");
  // A bare string, an empty text and a number are each refused. An empty text would be contained
  // in any line and so filter nothing.
  for (const Json& wrong : {Json("pack.name"), Json::array({""}), Json::array({1})}) {
    const CommandAnswer refused = read_lines(wrong);
    ASSERT_TRUE((refused.kind == CommandAnswer::Kind::error)) << wrong.dump();
    EXPECT_NE(refused.error.find("linesContaining"), std::string::npos) << refused.error;
  }
}

// The directory of the archive read last is kept between reads: a file written again in place or
// put in its place is read anew.
TEST_F(ArchiveEntryTest, ReadsAnArchiveAgainOnceItChanged) {
  const fs::path archive = root_ / "Downloads/p.zip";
  // The padding entry comes first, so b.txt does not sit at the start of the archive and its place
  // has to come from the directory.
  const auto zip_of = [](const std::string& text) {
    return build_zip({{FixtureEntry{"a.txt", "padding", 93, zstd_compress("padding")}, FixtureEntry{"b.txt", text, 93, zstd_compress(text)}}});
  };
  write_file(archive, zip_of("first"));
  EXPECT_EQ(text_of(read(archive, "b.txt")), "first");
  // The new text has another length, so an old directory would no longer describe this file.
  write_file(archive, zip_of("second, longer"));
  EXPECT_EQ(text_of(read(archive, "b.txt")), "second, longer");
  write_file(root_ / "Downloads/new.zip", build_zip({{FixtureEntry{"c.txt", "third", 93, zstd_compress("third")}}}));
  // The rename puts a different file under the same path without writing to the old one, the
  // second way an archive can change.
  fs::rename(root_ / "Downloads/new.zip", archive);
  EXPECT_EQ(text_of(read(archive, "c.txt")), "third");
  // Finding c.txt is half of the proof; the old name must be gone too, or entries of the earlier
  // directory would still be answered.
  const CommandAnswer gone = read(archive, "b.txt");
  ASSERT_TRUE((gone.kind == CommandAnswer::Kind::error));
  EXPECT_NE(gone.error.find("b.txt is not in the archive"), std::string::npos) << gone.error;
}

// The packs of an ".mcaddon" made of ".mcpack" files: the page lists and reads each inner pack
// without the inner archive ever crossing over.
class InnerArchiveTest : public ArchiveEntryTest {
 protected:
  void SetUp() override {
    // Must come first: it sets root_ and scope_, which the lines below and call() use.
    ArchiveEntryTest::SetUp();
    const std::string lang = "pack.name=Red\npack.description=Mobs\nother=x";
    // The inner archive mixes what a listing has to cope with: names with backslashes, a folder
    // entry, a "__MACOSX" companion file and an entry whose CRC-32 is wrong. broken.json is stored
    // uncompressed (method 0), so the checksum is what gives it away.
    const std::string inner = build_zip({{
        FixtureEntry{"texts\\", ""},
        FixtureEntry{"manifest.json", MANIFEST, 93, zstd_compress(MANIFEST)},
        FixtureEntry{"texts\\en_US.lang", lang},
        FixtureEntry{"__MACOSX/._manifest.json", "m"},
        FixtureEntry{"broken.json", MANIFEST, 0, std::nullopt, 0, 0x1234u},
    }});
    archive_ = root_ / "Downloads/addon.mcaddon";
    // The inner archive is itself compressed with Zstandard, so its bytes must be decoded before
    // its directory can be read. notes.txt is there to be named as an inner archive without being
    // one.
    write_file(archive_, build_zip({{FixtureEntry{"Addon/RP.mcpack", inner, 93, zstd_compress(inner)},
                                     FixtureEntry{"Addon/", ""}, FixtureEntry{"notes.txt", "not an archive"}}}));
  }

  // Takes the arguments by value and adds the outer archive's path, so a case states only what
  // differs.
  CommandAnswer call(Json args) {
    args["path"] = archive_.string();
    return call_fs_service(*scope_, "read_file", args, {});
  }

  fs::path archive_;
};

TEST_F(InnerArchiveTest, ListsTheInnerArchiveInItsOrderWithSlashNames) {
  // Asked with a backslash although the entry is stored with "/": the separator does not matter in
  // the request either.
  const CommandAnswer answer = call(Json{{"entry", "Addon\\RP.mcpack"}, {"list", true}});
  ASSERT_FALSE((answer.kind == CommandAnswer::Kind::error)) << answer.error;
  // Sizes are those after decoding: en_US.lang has 14 + 22 + 7 = 43 bytes for its three lines.
  // broken.json is listed like the others, since its damage shows only when it is read. Braces are
  // doubled because the text passes through fmt::format.
  EXPECT_EQ(Json::parse(text_of(answer)), Json::parse(fmt::format(R"([
      {{"name": "texts/", "size": 0, "folder": true}},
      {{"name": "manifest.json", "size": {}, "folder": false}},
      {{"name": "texts/en_US.lang", "size": 43, "folder": false}},
      {{"name": "__MACOSX/._manifest.json", "size": 1, "folder": false}},
      {{"name": "broken.json", "size": {}, "folder": false}}])",
                                                                   MANIFEST.size(), MANIFEST.size())));
}

TEST_F(InnerArchiveTest, ReadsAnEntryOfTheInnerArchiveWholeOrByItsLines) {
  // "within" names the inner archive and "entry" the file inside it; without "within", the entry
  // is looked up in the outer archive.
  const CommandAnswer manifest = call(Json{{"within", "Addon/RP.mcpack"}, {"entry", "manifest.json"}});
  ASSERT_FALSE((manifest.kind == CommandAnswer::Kind::error)) << manifest.error;
  EXPECT_EQ(text_of(manifest), MANIFEST);
  // The line filter works one level down as well, on an entry whose stored name has a backslash.
  const CommandAnswer names = call(Json{{"within", "Addon/RP.mcpack"},
                                        {"entry", "texts/en_US.lang"},
                                        {"linesContaining", Json::array({"pack.name"})}});
  ASSERT_FALSE((names.kind == CommandAnswer::Kind::error)) << names.error;
  EXPECT_EQ(text_of(names), "pack.name=Red\n");
}

TEST_F(InnerArchiveTest, RefusesWhatItCannotAnswerAndNamesTheFile) {
  // Failures to read begin with this and the outer archive's path, even when the trouble is in the
  // inner one. The cases about wrong arguments have their own wording and do not use it.
  const std::string failed = "failed to read_file " + archive_.string() + ": ";
  struct Case {
    const char* name;
    Json args;
    std::string error;
  };
  // The cases go from the outside in: the inner archive, then the entry in it, then the arguments.
  // "RP.mcpack" counts as missing because the full name, with "Addon/", is needed. A listing takes
  // its archive from "entry", so giving "within" as well is refused rather than ignored.
  const Case cases[] = {
      {"inner archive missing", Json{{"within", "RP.mcpack"}, {"entry", "manifest.json"}},
       failed + "RP.mcpack is not in the archive"},
      {"inner archive a folder", Json{{"entry", "Addon/"}, {"list", true}}, failed + "Addon/ is a folder"},
      {"no archive", Json{{"within", "notes.txt"}, {"entry", "manifest.json"}},
       failed + "cannot read notes.txt: it is not a readable archive: "},
      {"entry missing", Json{{"within", "Addon/RP.mcpack"}, {"entry", "pack_icon.png"}},
       failed + "pack_icon.png is not in the archive"},
      {"entry a folder", Json{{"within", "Addon/RP.mcpack"}, {"entry", "texts/"}}, failed + "texts/ is a folder"},
      {"entry damaged", Json{{"within", "Addon/RP.mcpack"}, {"entry", "broken.json"}},
       failed + "cannot read broken.json: the entry's CRC-32 does not match its data"},
      {"within not text", Json{{"within", 3}, {"entry", "manifest.json"}},
       "invalid args `within` for command `read_file`: expected a string"},
      {"list not boolean", Json{{"entry", "Addon/RP.mcpack"}, {"list", "yes"}},
       "invalid args `list` for command `read_file`: expected a boolean"},
      {"list within", Json{{"within", "Addon/RP.mcpack"}, {"entry", "Addon/RP.mcpack"}, {"list", true}},
       "invalid args `within` for command `read_file`: a listing names its inner archive by `entry`"},
  };
  for (const Case& c : cases) {
    const CommandAnswer answer = call(c.args);
    ASSERT_TRUE((answer.kind == CommandAnswer::Kind::error)) << c.name;
    // Compared by its start, because the reason after "not a readable archive: " is left open.
    EXPECT_TRUE(answer.error.starts_with(c.error)) << c.name << ": " << answer.error;
  }
}

}  // namespace
}  // namespace vellumark::shell
