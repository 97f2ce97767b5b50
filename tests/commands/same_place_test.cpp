// Two entries that would land on one place are refused before anything is written, naming both:
// written one after the other, the last would win and the command would still answer true.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/commands/copy_folder_command.hpp"
#include "src/commands/decompress_commands.hpp"
#include "tests/zip_reader/zip_fixture.hpp"

namespace vellumark {
namespace {

namespace fs = std::filesystem;
using namespace testing_zip;

// Unpacks archives, and copies one folder, in which two entries lead to a single target path, and
// checks that the run refuses and names both. A table of cases supplies entries and routing
// settings; the parameterised test packs them into an archive, runs the unpacker and inspects its
// answer, its stderr text and the output folder. Two plain tests follow: repeated folder entries
// must still unpack, and the folder copy must refuse a clash that prefix stripping creates. Each
// test works in its own temporary folder.
FixtureEntry file(std::string name, std::string content = "x") { return FixtureEntry{std::move(name), std::move(content)}; }

// The inner archive is built first and its bytes become the entry's content. Method 8 is deflate
// in the ZIP format, so the entry carries both the plain bytes and their raw deflate stream.
FixtureEntry archive_entry(std::string name, const std::vector<FixtureEntry>& inner) {
  const std::string bytes = build_zip(FixtureArchive{inner});
  return FixtureEntry{std::move(name), bytes, 8, deflate_raw(bytes)};
}

struct SamePlaceCase {
  const char* name;
  std::vector<FixtureEntry> entries;
  std::optional<std::string> path_to_replace;
  std::vector<PackFolderRoute> routes;
  std::vector<std::string> inner;
  // Names are listed with their quotes, so "a.txt" cannot be found inside "Pack/a.txt". The
  // closing bracket after /Mobs pins the end of that target path in the same way.
  std::vector<std::string> named;  // what the refusal names, each in full
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SamePlaceCase; a failing case is then printed by name instead of as raw bytes.
void PrintTo(const SamePlaceCase& c, std::ostream* out) { *out << c.name; }

class SamePlaces : public ::testing::TestWithParam<SamePlaceCase> {
 protected:
  TempDir dir;
};

TEST_P(SamePlaces, AreRefusedNamingBothEntriesAndNothingIsWritten) {
  write_file(dir / "in.mcaddon", build_zip(FixtureArchive{GetParam().entries}));
  DecompressAddonZipArgs args{(dir / "in.mcaddon").string(), (dir / "out").string() + "/"};
  args.path_to_replace = GetParam().path_to_replace;
  args.pack_folders = GetParam().routes;
  args.inner_archives = GetParam().inner;
  ::testing::internal::CaptureStderr();
  const UnpackAnswer answer = decompress_addon_zip_file_answer(args);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(answer.written);
  for (const std::string& named : GetParam().named) {
    EXPECT_NE(answer.failure.find(named), std::string::npos) << named << " in " << answer.failure;
  }
  EXPECT_NE(answer.failure.find("(cause: same-target)"), std::string::npos) << answer.failure;
  EXPECT_NE(errors.find("would be written to one place"), std::string::npos) << errors;
  // A missing output folder and an empty one both pass. The existence test comes first because
  // is_empty throws on a path that does not exist.
  EXPECT_FALSE(fs::exists(dir / "out/") && !fs::is_empty(dir / "out/")) << "something was written";
  EXPECT_TRUE(fs::exists(dir / "in.mcaddon"));
}

// The file and folder clash appears in both orders, since a check that looks only at earlier files
// would miss a file arriving after its folder. In the first case both entries end up with one
// name, so the entry numbers 1 and 2 tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, SamePlaces,
    ::testing::Values(
        // A second manifest named by its Unicode Path field would replace the pack's own.
        SamePlaceCase{"AUnicodePathNameRepeatsAPlainOne",
                      {file("Pack/manifest.json", "the pack's own"),
                       FixtureEntry{"Pack/x.json", "another", 0, std::nullopt, 0, std::nullopt, std::nullopt, false,
                                    unicode_path_field("Pack/x.json", "Pack/manifest.json")}},
                      std::nullopt,
                      {{"Pack", "Content/behavior_packs/Pack"}},
                      {},
                      {"\"Pack/manifest.json\" (entry 1)", "\"Pack/manifest.json\" (entry 2)",
                       "/out/Content/behavior_packs/Pack/manifest.json"}},
        SamePlaceCase{"AnInnerArchiveBesideAFolderOfItsName",
                      {archive_entry("Mobs.mcpack", {file("manifest.json", "inner")}), file("Mobs.mcpack/pack_icon.png")},
                      std::nullopt,
                      {{"Mobs.mcpack", "Content/behavior_packs/Mobs"}},
                      {"Mobs.mcpack"},
                      {"\"Mobs.mcpack\"", "\"Mobs.mcpack/pack_icon.png\"", "/out/Content/behavior_packs/Mobs)"}},
        SamePlaceCase{"ThePrefixRemovedMakesTwoNamesOne",
                      {file("Pack/a.txt", "under the prefix"), file("a.txt", "at the top")},
                      "Pack/",
                      {},
                      {},
                      {"\"Pack/a.txt\"", "\"a.txt\""}},
        SamePlaceCase{"AFileWhereAnotherEntryNeedsAFolder",
                      {file("Pack/textures", "a file"), file("Pack/textures/a.png")},
                      std::nullopt,
                      {},
                      {},
                      {"\"Pack/textures\"", "\"Pack/textures/a.png\""}},
        SamePlaceCase{"AFileAfterTheFolderItWouldReplace",
                      {file("Pack/textures/a.png"), file("Pack/textures", "a file")},
                      std::nullopt,
                      {},
                      {},
                      {"\"Pack/textures/a.png\"", "\"Pack/textures\""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SamePlace, FolderEntriesOfOneFolderAreNoClash) {
  TempDir dir;
  // "Pack/" and "Pack\" denote one folder, and a folder made twice loses nothing, so this repeat
  // must not count as a clash.
  write_file(dir / "in.zip",
             build_zip(FixtureArchive{{file("Pack/"), file("Pack\\"), file("Pack/a.txt", "a"), file("Pack/b/")}}));
  ::testing::internal::CaptureStderr();
  const UnpackAnswer answer =
      decompress_zip_file_answer(DecompressZipArgs{(dir / "in.zip").string(), (dir / "out").string()});
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(answer.written) << errors;
  EXPECT_EQ(read_file(dir / "out/Pack/a.txt"), "a");
}

// The folder copy strips the prefix from every single name, so two files can get one name too.
TEST(SamePlace, TheFolderCopyRefusesTwoFilesOfOneNameNamingBoth) {
  TempDir dir;
  write_file(dir / "in/xa.txt", "stripped");
  write_file(dir / "in/a.txt", "plain");
  // With the prefix "x", xa.txt becomes a.txt and meets the plain a.txt.
  CopyFolderArgs args{(dir / "in").string(), (dir / "out").string(), "x"};
  const CopyAnswer answer = copy_folder_answer(args);
  EXPECT_FALSE(answer.copied);
  EXPECT_NE(answer.failure.find("would be written to one place"), std::string::npos) << answer.failure;
  for (const char* name : {"\"xa.txt\"", "\"a.txt\""}) {
    EXPECT_NE(answer.failure.find(name), std::string::npos) << name << " in " << answer.failure;
  }
}

}  // namespace
}  // namespace vellumark
