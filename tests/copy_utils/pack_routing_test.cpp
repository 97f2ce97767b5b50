// Prefix removal and pack-folder routing of entry and file names.
#include "src/copy_utils/pack_routing.hpp"

#include <gtest/gtest.h>

namespace vellumark {
namespace {

// Tests how a name is rewritten so that pack folders land under "behavior_packs" or
// "resource_packs", and how a leading text is removed. Two tables drive two forms of
// route_pack_name: one takes a single optional folder name of each kind, the other takes lists.
// Both insert the prefix directly before the matched folder and leave the rest of the name as it
// was. The last tests cover how single names and lists are joined and how a prefix is stripped.
struct RoutingCase {
  const char* label;
  const char* name;
  std::optional<std::string> bp;
  std::optional<std::string> rp;
  const char* expected;
};

// Makes a failing case print its label instead of raw bytes.
void PrintTo(const RoutingCase& c, std::ostream* out) { *out << c.label; }

class Routing : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(Routing, RewritesTheName) {
  EXPECT_EQ(route_pack_name(GetParam().name, GetParam().bp, GetParam().rp), GetParam().expected);
}

const std::optional<std::string> MY_BP = "MyBP";
const std::optional<std::string> MY_RP = "MyRP";
// No folder name given, which turns routing of that kind off.
const std::optional<std::string> NONE;

// A match must cover whole path components: "MyBP_notes.txt" and "XMyBP/a" stay as they are, and
// in "MyBPx/MyBP/a" the search goes on past the partial match to the second component. Just the
// first whole match gets the prefix. The behavior pack is tried first even if the resource pack
// stands earlier, so "MyRP/MyBP/a" becomes "MyRP/behavior_packs/MyBP/a". A backslash also ends a
// component and is kept in the result.
INSTANTIATE_TEST_SUITE_P(
    Names, Routing,
    ::testing::Values(
        RoutingCase{"BehaviorPackAtTop", "MyBP/manifest.json", MY_BP, MY_RP, "behavior_packs/MyBP/manifest.json"},
        RoutingCase{"ResourcePackAtTop", "MyRP/textures/a.png", MY_BP, MY_RP, "resource_packs/MyRP/textures/a.png"},
        RoutingCase{"Neither", "other/file.txt", MY_BP, MY_RP, "other/file.txt"},
        RoutingCase{"Nested", "Pack/MyBP/x", MY_BP, MY_RP, "Pack/behavior_packs/MyBP/x"},
        RoutingCase{"FolderAlone", "MyBP", MY_BP, MY_RP, "behavior_packs/MyBP"},
        RoutingCase{"FolderEntry", "MyBP/", MY_BP, MY_RP, "behavior_packs/MyBP/"},
        RoutingCase{"PartOfANameIsNotAMatch", "MyBP_notes.txt", MY_BP, MY_RP, "MyBP_notes.txt"},
        RoutingCase{"PartOfAFolderIsNotAMatch", "XMyBP/a", MY_BP, MY_RP, "XMyBP/a"},
        RoutingCase{"LaterWholeMatchAfterAPartialOne", "MyBPx/MyBP/a", MY_BP, MY_RP, "MyBPx/behavior_packs/MyBP/a"},
        RoutingCase{"BehaviorPackWins", "MyRP/MyBP/a", MY_BP, MY_RP, "MyRP/behavior_packs/MyBP/a"},
        RoutingCase{"OnlyTheFirstOccurrence", "MyBP/MyBP/a", MY_BP, MY_RP, "behavior_packs/MyBP/MyBP/a"},
        RoutingCase{"BackslashSeparates", "MyBP\\a.json", MY_BP, MY_RP, "behavior_packs/MyBP\\a.json"},
        RoutingCase{"SeveralComponents", "x/Addon/MyBP/a", std::string("Addon/MyBP"), NONE,
                    "x/behavior_packs/Addon/MyBP/a"},
        RoutingCase{"FolderNameWithTrailingSeparator", "MyBP/manifest.json", std::string("MyBP/"), NONE,
                    "behavior_packs/MyBP/manifest.json"},
        RoutingCase{"EmptyFolderNamePrefixesEverything", "any/name", std::string(""), MY_RP,
                    "behavior_packs/any/name"},
        RoutingCase{"NotGiven", "MyBP/a", NONE, NONE, "MyBP/a"}),
    [](const auto& info) { return std::string(info.param.label); });

// Like the table above, but each kind has a list of folder names.
struct ListRoutingCase {
  const char* label;
  const char* name;
  PackFolderNames folders;
  const char* expected;
};

void PrintTo(const ListRoutingCase& c, std::ostream* out) { *out << c.label; }

class ListRouting : public ::testing::TestWithParam<ListRoutingCase> {};

TEST_P(ListRouting, RewritesTheName) {
  EXPECT_EQ(route_pack_name(GetParam().name, GetParam().folders), GetParam().expected);
}

const PackFolderNames TWO_BP_ONE_RP{{"Tools_BP", "Mobs_BP"}, {"Tools_RP"}};

// Within one kind, the match that starts earliest wins, whatever its place in the list. For
// "Packs/Tools/a" with the folders "Tools" and "Packs/Tools", the second matches at position 0 and
// the first at 6, so the result is "behavior_packs/Packs/Tools/a" and not
// "Packs/behavior_packs/Tools/a". Between the kinds, position does not count: in "R/B/a" the
// resource folder comes first, yet the behavior folder "B" is the one routed.
INSTANTIATE_TEST_SUITE_P(
    Names, ListRouting,
    ::testing::Values(
        ListRoutingCase{"FirstBehaviorPack", "Tools_BP/manifest.json", TWO_BP_ONE_RP, "behavior_packs/Tools_BP/manifest.json"},
        ListRoutingCase{"SecondBehaviorPack", "Mobs_BP/a.json", TWO_BP_ONE_RP, "behavior_packs/Mobs_BP/a.json"},
        ListRoutingCase{"ResourcePack", "Tools_RP/a.png", TWO_BP_ONE_RP, "resource_packs/Tools_RP/a.png"},
        ListRoutingCase{"Neither", "Mobs_BP_notes.txt", TWO_BP_ONE_RP, "Mobs_BP_notes.txt"},
        ListRoutingCase{"EarliestMatchWins", "Mobs_BP/Tools_BP/a", TWO_BP_ONE_RP, "behavior_packs/Mobs_BP/Tools_BP/a"},
        ListRoutingCase{"LongerFolderOnATie", "Packs/Tools/a", PackFolderNames{{"Packs", "Packs/Tools"}, {}},
                        "behavior_packs/Packs/Tools/a"},
        ListRoutingCase{"DeeperFolderIsNotTakenForAShorterOne", "Packs/Tools/a", PackFolderNames{{"Tools", "Packs/Tools"}, {}},
                        "behavior_packs/Packs/Tools/a"},
        ListRoutingCase{"BehaviorPacksBeforeResourcePacks", "R/B/a", PackFolderNames{{"B"}, {"R"}}, "R/behavior_packs/B/a"},
        ListRoutingCase{"NoFolders", "Tools_BP/a", PackFolderNames{}, "Tools_BP/a"}),
    [](const auto& info) { return std::string(info.param.label); });

// A single name that is not given adds no entry, so the resource list holds just "R" and no blank
// in front of it.
TEST(PackFolderNames, PutsTheSingleNamesBeforeTheLists) {
  const PackFolderNames folders = pack_folder_names("A", std::nullopt, {"B", "C"}, {"R"});
  EXPECT_EQ(folders.behavior, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(folders.resource, (std::vector<std::string>{"R"}));
}

// The text must stand at the very start with the same case, and it is removed once:
// "World/World/a" keeps its second "World/".
TEST(StripLeadingText, RemovesOnlyALeadingOccurrenceOnce) {
  const std::optional<std::string> top = "World/";
  EXPECT_EQ(strip_leading_text("World/db/a", top), "db/a");
  EXPECT_EQ(strip_leading_text("World/", top), "");
  EXPECT_EQ(strip_leading_text("World/World/a", top), "World/a");
  EXPECT_EQ(strip_leading_text("x/World/a", top), "x/World/a");
  EXPECT_EQ(strip_leading_text("world/a", top), "world/a");
  EXPECT_EQ(strip_leading_text("World/a", std::nullopt), "World/a");
}

}  // namespace
}  // namespace vellumark
