// Packs routed by their whole folder path, by the unpack and the folder copy alike; archives
// written with "\" separators; and the packs of an add-on that come as archives inside it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "src/commands/copy_folder_command.hpp"
#include "src/commands/decompress_commands.hpp"
#include "tests/zip_reader/zip_fixture.hpp"

namespace vellumark {
namespace {

namespace fs = std::filesystem;
using namespace testing_zip;

// The tests build small archives in memory, unpack them into a temporary folder and compare
// everything that landed there with an expected list. PackFolders runs one table of layouts
// through both the unpack and the folder copy, so the two must agree on where a file goes. The
// Unpacking fixture covers backslash names and inner archives, and InnerDamage extends it with
// broken entries. All of them rely on tree_below() for the comparison, and the unpack tests
// capture stderr so that a failure can show what was reported.
FixtureEntry file(std::string name, std::string content = "x") { return FixtureEntry{std::move(name), std::move(content)}; }
// A folder is an entry with no content whose name ends in a separator; the caller has to write
// that separator, as in "scripts/" or "World\\".
FixtureEntry folder(std::string name) { return FixtureEntry{std::move(name), ""}; }

// An entry holding a whole archive, deflated as the tools that make ".mcaddon" files do.
FixtureEntry archive_entry(std::string name, const std::vector<FixtureEntry>& inner) {
  // The entry carries both the plain bytes and their deflated form, with 8 as the zip method
  // number for deflate.
  const std::string bytes = build_zip(FixtureArchive{inner});
  return FixtureEntry{std::move(name), bytes, 8, deflate_raw(bytes)};
}

// Every file below `root` as "path=content" and every folder as "path/", sorted: a stray empty
// folder counts as much as a misplaced file.
std::vector<std::string> tree_below(const fs::path& root) {
  std::vector<std::string> found;
  // A target that was never created counts as empty, so a case that expects nothing to be written
  // can simply list nothing.
  if (!fs::exists(root)) return found;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(item.path(), root).string();
    // An empty file shows as "name=" and a folder as "name/", so the two cannot be mistaken for
    // each other.
    found.push_back(item.is_directory() ? relative + "/" : relative + "=" + read_file(item.path()));
  }
  // Directory iteration has no fixed order, so both sides of a comparison are in plain string
  // order: "behavior_packs/" comes before "behavior_packs/BP/", which comes before the files in
  // it. Expected lists have to be written in that order.
  std::sort(found.begin(), found.end());
  return found;
}

// One row serves both the unpack and the copy. Each route pairs a source folder with its place
// below the target, and lands uses the notation of tree_below().
struct PackFolderCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name, content
  std::vector<PackFolderRoute> routes;
  std::vector<std::string> lands;
};

void PrintTo(const PackFolderCase& c, std::ostream* out) { *out << c.name; }

class PackFolders : public ::testing::TestWithParam<PackFolderCase> {
 protected:
  TempDir dir;
};

TEST_P(PackFolders, UnpackRoutesEachPackByItsWholePath) {
  // Each folder has its own entry before its files, as most tools write them.
  std::vector<FixtureEntry> entries;
  std::set<std::string> folders;
  for (const auto& [name, content] : GetParam().files) {
    // Walks the slashes of a name to find every parent folder. For "My Addon/My Addon
    // BP/manifest.json" this adds "My Addon/" and then "My Addon/My Addon BP/"; the set keeps a
    // folder that several files share from being added twice.
    for (std::size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 1)) {
      if (folders.insert(name.substr(0, at + 1)).second) entries.push_back(folder(name.substr(0, at + 1)));
    }
    entries.push_back(file(name, content));
  }
  write_file(dir / "in.mcaddon", build_zip(FixtureArchive{entries}));
  DecompressAddonZipArgs args{(dir / "in.mcaddon").string(), (dir / "out").string()};
  args.bp_folder_name = "BP";  // not used once routes are given
  args.pack_folders = GetParam().routes;
  ::testing::internal::CaptureStderr();
  const UnpackAnswer answer = decompress_addon_zip_file_answer(args);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(answer.written) << errors;
  // Also catches leftovers of the folder entries: "My Addon/" has an entry of its own in the
  // archive, but once both packs in it are routed away it must not appear in the target.
  EXPECT_EQ(tree_below(dir / "out"), GetParam().lands);
}

// The same files are written to disk as a real folder tree, so the folders exist here without
// entries of their own.
TEST_P(PackFolders, CopyRoutesEachPackByItsWholePath) {
  for (const auto& [name, content] : GetParam().files) write_file(dir / "in" / name, content);
  CopyFolderArgs args{(dir / "in").string(), (dir / "out").string()};
  args.bp_folder_name = "BP";  // not used once routes are given
  args.pack_folders = GetParam().routes;
  const CopyAnswer answer = copy_folder_answer(args);
  EXPECT_TRUE(answer.copied) << answer.failure;
  EXPECT_EQ(tree_below(dir / "out"), GetParam().lands);
}

// The deepest matching route wins: Tools/RP/manifest.json lies under both Tools and Tools/RP and
// goes to "resource_packs/Tools RP". Routes match from the top and by whole folder names, so X
// does not catch A/X, and Addon/BP does not catch Addon/BPx/a.txt, which keeps its place. An empty
// source matches the whole tree, as in FlatPack, and an empty destination puts the pack's files
// directly in the target.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PackFolders,
    ::testing::Values(
        PackFolderCase{"PacksOneFolderDown",
                       {{"My Addon/My Addon BP/manifest.json", "bp"},
                        {"My Addon/My Addon BP/scripts/main.js", "js"},
                        {"My Addon/My Addon RP/manifest.json", "rp"},
                        {"My Addon/My Addon RP/textures/a.png", "png"}},
                       {{"My Addon/My Addon BP", "behavior_packs/My Addon BP"},
                        {"My Addon/My Addon RP", "resource_packs/My Addon RP"}},
                       {"behavior_packs/", "behavior_packs/My Addon BP/", "behavior_packs/My Addon BP/manifest.json=bp",
                        "behavior_packs/My Addon BP/scripts/", "behavior_packs/My Addon BP/scripts/main.js=js",
                        "resource_packs/", "resource_packs/My Addon RP/", "resource_packs/My Addon RP/manifest.json=rp",
                        "resource_packs/My Addon RP/textures/", "resource_packs/My Addon RP/textures/a.png=png"}},
        PackFolderCase{"OneLeafNameForBothPacks",
                       {{"behavior/Pack/manifest.json", "bp"}, {"resource/Pack/manifest.json", "rp"}},
                       {{"behavior/Pack", "behavior_packs/Pack"}, {"resource/Pack", "resource_packs/Pack"}},
                       {"behavior_packs/", "behavior_packs/Pack/", "behavior_packs/Pack/manifest.json=bp",
                        "resource_packs/", "resource_packs/Pack/", "resource_packs/Pack/manifest.json=rp"}},
        PackFolderCase{"ResourcePackInsideTheBehaviorPack",
                       {{"Tools/manifest.json", "bp"}, {"Tools/scripts/a.js", "js"}, {"Tools/RP/manifest.json", "rp"}},
                       {{"Tools", "behavior_packs/Tools"}, {"Tools/RP", "resource_packs/Tools RP"}},
                       {"behavior_packs/", "behavior_packs/Tools/", "behavior_packs/Tools/manifest.json=bp",
                        "behavior_packs/Tools/scripts/", "behavior_packs/Tools/scripts/a.js=js", "resource_packs/",
                        "resource_packs/Tools RP/", "resource_packs/Tools RP/manifest.json=rp"}},
        PackFolderCase{"OneNameInTwoPlaces",
                       {{"X/manifest.json", "bp"}, {"A/X/manifest.json", "rp"}},
                       {{"X", "behavior_packs/X"}, {"A/X", "resource_packs/X"}},
                       {"behavior_packs/", "behavior_packs/X/", "behavior_packs/X/manifest.json=bp", "resource_packs/",
                        "resource_packs/X/", "resource_packs/X/manifest.json=rp"}},
        PackFolderCase{"FlatPack",
                       {{"manifest.json", "rp"}, {"textures/a.png", "png"}},
                       {{"", "resource_packs/Flat"}},
                       {"resource_packs/", "resource_packs/Flat/", "resource_packs/Flat/manifest.json=rp",
                        "resource_packs/Flat/textures/", "resource_packs/Flat/textures/a.png=png"}},
        PackFolderCase{"NamesUnderNoRouteKeepTheirPlace",
                       {{"Addon/BP/manifest.json", "bp"}, {"Addon/readme.txt", "r"}, {"Addon/BPx/a.txt", "a"}},
                       {{"Addon/BP", "behavior_packs/Addon BP"}},
                       {"Addon/", "Addon/BPx/", "Addon/BPx/a.txt=a", "Addon/readme.txt=r", "behavior_packs/",
                        "behavior_packs/Addon BP/", "behavior_packs/Addon BP/manifest.json=bp"}},
        PackFolderCase{"RouteToTheTargetItself",
                       {{"Pack/manifest.json", "bp"}, {"other.txt", "o"}},
                       {{"Pack", ""}},
                       {"manifest.json=bp", "other.txt=o"}}),
    [](const auto& info) { return std::string(info.param.name); });

class Unpacking : public ::testing::Test {
 protected:
  // Writes the entries as in.mcaddon, unpacks them with the given routes and inner archives, and
  // keeps whatever went to stderr in errors. The answer is returned unchecked, since some tests
  // expect a failure.
  UnpackAnswer unpack_addon(const std::vector<FixtureEntry>& entries, std::vector<PackFolderRoute> routes,
                            std::vector<std::string> inner) {
    write_file(dir / "in.mcaddon", build_zip(FixtureArchive{entries}));
    DecompressAddonZipArgs args{(dir / "in.mcaddon").string(), target()};
    args.pack_folders = std::move(routes);
    args.inner_archives = std::move(inner);
    ::testing::internal::CaptureStderr();
    UnpackAnswer answer = decompress_addon_zip_file_answer(args);
    // Ends the capture begun before the unpack; GoogleTest allows one stderr capture at a time, so
    // each must be closed before the next begins.
    errors = ::testing::internal::GetCapturedStderr();
    return answer;
  }
  std::string target() const { return (dir / "out").string(); }

  TempDir dir;
  std::string errors;
};

// Windows' own compressor stores "\" between the parts of a name; the page names them with "/".
TEST_F(Unpacking, NamesStoredWithBackslashesAreSelectedAndRoutedAsThePageNamesThem) {
  // World\level.dat is selected by "World/" and loses that part, landing as level.dat. The
  // exclusion "db/" is relative to the selected folder and so removes World\db\000.ldb, while
  // Other\x.txt lies outside the selection.
  write_file(dir / "world.zip", build_zip(FixtureArchive{{folder("World\\"), file("World\\level.dat", "l"),
                                                          file("World\\db\\000.ldb", "d"), file("Other\\x.txt")}}));
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(decompress_zip_file({(dir / "world.zip").string(), target(), false, "World/", true, {"db/"}}));
  errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(tree_below(target()), (std::vector<std::string>{"level.dat=l"})) << errors;
}

TEST_F(Unpacking, AnAddonWithBackslashNamesLosesItsTopFolderAndReachesThePackFolders) {
  write_file(dir / "in.mcaddon", build_zip(FixtureArchive{{file("Top\\BP\\manifest.json", "bp"),
                                                           file("Top\\RP\\textures\\a.png", "png")}}));
  // No routes are given here, so the pack folder names decide: Top\BP\manifest.json loses "Top/",
  // its first folder equals "BP", and it lands in behavior_packs/BP.
  DecompressAddonZipArgs args{(dir / "in.mcaddon").string(), target(), false, "Top/", "BP", "RP"};
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(decompress_addon_zip_file(args));
  errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(tree_below(target()),
            (std::vector<std::string>{"behavior_packs/", "behavior_packs/BP/", "behavior_packs/BP/manifest.json=bp",
                                      "resource_packs/", "resource_packs/RP/", "resource_packs/RP/textures/",
                                      "resource_packs/RP/textures/a.png=png"}))
      << errors;
}

TEST_F(Unpacking, PackFolderRoutesMatchNamesStoredWithBackslashes) {
  // BP.mcpack is neither routed nor listed as an inner archive, so it stays an ordinary empty file
  // under My Addon. RP.mcpack is both, so its contents go to resource_packs/RP and the archive
  // itself does not appear.
  const UnpackAnswer answer = unpack_addon({file("My Addon\\My Addon BP\\manifest.json", "bp"),
                                            file("My Addon\\BP.mcpack", ""),
                                            archive_entry("My Addon\\RP.mcpack", {file("textures\\a.png", "png")})},
                                           {{"My Addon/My Addon BP", "behavior_packs/BP"},
                                            {"My Addon/RP.mcpack", "resource_packs/RP"}},
                                           {"My Addon/RP.mcpack"});
  EXPECT_TRUE(answer.written) << errors;
  EXPECT_EQ(tree_below(target()),
            (std::vector<std::string>{"My Addon/", "My Addon/BP.mcpack=", "behavior_packs/", "behavior_packs/BP/",
                                      "behavior_packs/BP/manifest.json=bp", "resource_packs/", "resource_packs/RP/",
                                      "resource_packs/RP/textures/", "resource_packs/RP/textures/a.png=png"}));
}

// A route may name an inner archive as if it were a folder: textures/a.png inside RP.mcpack lands
// in resource_packs/RP/textures/a.png. The __MACOSX entry is left out.
TEST_F(Unpacking, EachInnerArchiveOfAnAddonIsUnpackedAsItsOwnPackFolder) {
  const UnpackAnswer answer =
      unpack_addon({archive_entry("BP.mcpack", {file("manifest.json", "bp"), folder("scripts/"),
                                                file("scripts/main.js", "js"), file("__MACOSX/._main.js")}),
                    archive_entry("RP.mcpack", {file("manifest.json", "rp"), file("textures/a.png", "png")})},
                   {{"BP.mcpack", "behavior_packs/BP"}, {"RP.mcpack", "resource_packs/RP"}},
                   {"BP.mcpack", "RP.mcpack", "Missing.mcpack"});
  EXPECT_TRUE(answer.written) << errors;
  // Missing.mcpack is listed but not in the add-on, and that must pass without a message.
  EXPECT_EQ(errors, "");
  EXPECT_EQ(tree_below(target()),
            (std::vector<std::string>{"behavior_packs/", "behavior_packs/BP/", "behavior_packs/BP/manifest.json=bp",
                                      "behavior_packs/BP/scripts/", "behavior_packs/BP/scripts/main.js=js",
                                      "resource_packs/", "resource_packs/RP/", "resource_packs/RP/manifest.json=rp",
                                      "resource_packs/RP/textures/", "resource_packs/RP/textures/a.png=png"}));
}

// Loose folders and inner archives can be routed in one unpack. Nothing named Addon remains in the
// target, because both of its members are routed elsewhere.
TEST_F(Unpacking, ALooseBehaviorPackBesideAnInnerResourcePack) {
  const UnpackAnswer answer = unpack_addon(
      {file("Addon/BP/manifest.json", "bp"), archive_entry("Addon/RP.mcpack", {file("manifest.json", "rp")})},
      {{"Addon/BP", "behavior_packs/BP"}, {"Addon/RP.mcpack", "resource_packs/RP"}}, {"Addon/RP.mcpack"});
  EXPECT_TRUE(answer.written) << errors;
  EXPECT_EQ(tree_below(target()),
            (std::vector<std::string>{"behavior_packs/", "behavior_packs/BP/", "behavior_packs/BP/manifest.json=bp",
                                      "resource_packs/", "resource_packs/RP/", "resource_packs/RP/manifest.json=rp"}));
}

// One level only; the names of an inner archive are held to the same rules as any other.
TEST_F(Unpacking, AnArchiveInsideAnInnerArchiveIsAFileAndNoInnerNameLeavesTheTarget) {
  // deeper.zip is listed as "BP.mcpack/deeper.zip" and still lands as a file. The entries
  // "../../escape.txt" and "/abs.txt" are skipped without making the unpack fail.
  const UnpackAnswer answer = unpack_addon(
      {archive_entry("BP.mcpack", {file("manifest.json", "bp"), archive_entry("deeper.zip", {file("a.txt")}),
                                   file("../../escape.txt"), file("/abs.txt")})},
      {{"BP.mcpack", "behavior_packs/BP"}}, {"BP.mcpack", "BP.mcpack/deeper.zip"});
  EXPECT_TRUE(answer.written) << errors;
  // Builds the same inner archive again, since tree_below() shows the file's full bytes; this
  // relies on build_zip() giving equal output for equal input.
  const std::string deeper = build_zip(FixtureArchive{{file("a.txt")}});
  EXPECT_EQ(tree_below(target()),
            (std::vector<std::string>{"behavior_packs/", "behavior_packs/BP/", "behavior_packs/BP/deeper.zip=" + deeper,
                                      "behavior_packs/BP/manifest.json=bp"}));
  // From out/behavior_packs/BP the name would lead to out/escape.txt, which the tree comparison
  // already rules out; this looks one folder further up, beside the target.
  EXPECT_FALSE(fs::exists(dir / "escape.txt"));
}

struct DamageCase {
  const char* name;
  FixtureEntry inner_entry;
  std::vector<std::string> lands;  // what the rest of the archive still puts in place
  const char* failure;             // a text the answer's failure line holds
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

// Unpacking is already a ::testing::Test, so the parameter comes in through the interface alone.
class InnerDamage : public Unpacking, public ::testing::WithParamInterface<DamageCase> {};

// A damaged pack inside an add-on is not taken for a sound one: the answer is false and its
// failure says which inner archive and what is wrong.
TEST_P(InnerDamage, IsRefusedAndNamed) {
  // The loose behavior pack and the inner manifest are sound, so each case shows how much of the
  // add-on survives one bad entry in the inner archive.
  const UnpackAnswer answer = unpack_addon(
      {file("BP/manifest.json", "bp"),
       archive_entry("RP.mcpack", {file("manifest.json", "rp"), GetParam().inner_entry})},
      {{"BP", "behavior_packs/BP"}, {"RP.mcpack", "resource_packs/RP"}}, {"RP.mcpack"});
  EXPECT_FALSE(answer.written);
  EXPECT_NE(answer.failure.find("RP.mcpack"), std::string::npos) << answer.failure;
  EXPECT_NE(answer.failure.find(GetParam().failure), std::string::npos) << answer.failure;
  // The reason has to reach stderr as well as the answer's failure text.
  EXPECT_NE(errors.find(GetParam().failure), std::string::npos) << errors;
  std::vector<std::string> landed = tree_below(target());
  // A file whose data failed its check may stay behind, as for any damaged entry.
  std::erase_if(landed, [](const std::string& item) { return item.starts_with("resource_packs/RP/textures"); });
  EXPECT_EQ(landed, GetParam().lands);
}

// Expected where the damage shows only when the bad entry itself is read: the loose pack and the
// inner manifest are in place by the end.
const std::vector<std::string> BOTH_MANIFESTS{"behavior_packs/",
                                              "behavior_packs/BP/",
                                              "behavior_packs/BP/manifest.json=bp",
                                              "resource_packs/",
                                              "resource_packs/RP/",
                                              "resource_packs/RP/manifest.json=rp"};

// The first case stores a CRC that does not belong to "png". The second holds 4096 bytes of data
// but declares 16, so unpacking has to stop when the data runs past that size. The last declares 2
// to the power of 60 bytes, and its empty list means that even the sound BP/manifest.json is not
// written: the space check must count inner archives before the first file is made.
INSTANTIATE_TEST_SUITE_P(
    Cases, InnerDamage,
    ::testing::Values(
        DamageCase{"CrcMismatch", FixtureEntry{"textures/a.png", "png", 0, std::nullopt, 0, 0x1234u}, BOTH_MANIFESTS,
                   "CRC-32"},
        DamageCase{"DataLongerThanDeclared",
                   FixtureEntry{"textures/a.png", std::string(4096, 'a'), 8, deflate_raw(std::string(4096, 'a')), 0,
                                std::nullopt, 16},
                   BOTH_MANIFESTS, "past its declared size"},
        // Declares more than any disk holds: refused before anything at all is written.
        DamageCase{"Bomb",
                   FixtureEntry{"textures/a.png", "png", 0, std::nullopt, 0, std::nullopt, std::uint64_t{1} << 60, true},
                   {}, "bytes free"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Unpacking, AnInnerArchiveThatIsNoArchiveIsNamedAndTheRestStillArrives) {
  const UnpackAnswer answer = unpack_addon({file("BP/manifest.json", "bp"), file("RP.mcpack", "not a zip")},
                                           {{"BP", "behavior_packs/BP"}, {"RP.mcpack", "resource_packs/RP"}},
                                           {"RP.mcpack"});
  EXPECT_FALSE(answer.written);
  // A search from position 0 that must answer 0 is a test for how the text begins, so whatever
  // follows this wording is left open.
  EXPECT_EQ(answer.failure.rfind("Error reading inner archive RP.mcpack: it is not a readable archive", 0), 0u)
      << answer.failure;
  // No resource_packs folder may be left behind for the archive that could not be read.
  EXPECT_EQ(tree_below(target()),
            (std::vector<std::string>{"behavior_packs/", "behavior_packs/BP/", "behavior_packs/BP/manifest.json=bp"}));
}

TEST_F(Unpacking, InnerArchivesWorkWithThePlainUnpackToo) {
  write_file(dir / "in.zip", build_zip(FixtureArchive{{archive_entry("Top/RP.zip", {file("manifest.json", "rp")}),
                                                       file("Top/pack_icon.png", "i")}}));
  DecompressZipArgs args{(dir / "in.zip").string(), target(), false, "Top/", true, {}};
  // The inner archive is named by its full path in the outer one, including the "Top/" that is cut
  // from the results. With no route it becomes a folder under its own name, so its manifest lands
  // in RP.zip/manifest.json.
  args.inner_archives = {"Top/RP.zip"};
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(decompress_zip_file(args));
  errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(tree_below(target()),
            (std::vector<std::string>{"RP.zip/", "RP.zip/manifest.json=rp", "pack_icon.png=i"}))
      << errors;
}

}  // namespace
}  // namespace vellumark
