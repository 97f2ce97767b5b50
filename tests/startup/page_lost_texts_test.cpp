// The texts a window shows when its page keeps dying, in the creator's language.
#include "src/startup/page_lost_texts.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace vellumark {
namespace {

namespace fs = std::filesystem;

struct SettingsCase {
  const char* settings;  // null: no settings file
  const char* reload;
};

class PageLostTextsOfSettings : public ::testing::TestWithParam<SettingsCase> {};

// Each case gets a folder of its own, and the reload text alone stands for the chosen language.
TEST_P(PageLostTextsOfSettings, FollowTheChosenLanguageElseEnglish) {
  std::string pattern = (fs::temp_directory_path() / "vm-texts-XXXXXX").string();
  const fs::path folder = ::mkdtemp(pattern.data());
  // The unnamed stream closes at the end of the statement, so the settings are on disk before they
  // are read. A null case leaves the folder empty.
  if (GetParam().settings != nullptr) std::ofstream(folder / "settings.json") << GetParam().settings;
  EXPECT_EQ(page_lost_texts_of_settings(folder).reload, GetParam().reload);
  fs::remove_all(folder);
}

// French and Spanish have texts of their own. A language without texts, a value that is not a
// string, broken JSON and a missing file all fall back to English without an error.
INSTANTIATE_TEST_SUITE_P(Files, PageLostTextsOfSettings,
                         ::testing::Values(SettingsCase{R"({"language":"fr","theme":"dark"})", "Recharger la page"},
                                           SettingsCase{R"({"language":"es"})", "Cargar la página de nuevo"},
                                           SettingsCase{R"({"language":"de"})", "Load the page again"},
                                           SettingsCase{R"({"language":7})", "Load the page again"},
                                           SettingsCase{"{not json", "Load the page again"},
                                           SettingsCase{nullptr, "Load the page again"}));

}  // namespace
}  // namespace vellumark
