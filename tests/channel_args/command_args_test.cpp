// Argument rules of the command channel: required and optional keys, types, error texts.
#include "src/channel_args/command_args.hpp"

#include <gtest/gtest.h>

#include "src/commands/command_invoke.hpp"

namespace vellumark {
namespace {

// Checks the texts and values that CommandArgs gives back for JSON arguments, then how
// invoke_command_blocking answers an unknown name and a missing key. A reader call yields a result
// holding either a value or an error, so the tests assert which of the two it is before they read
// the message. The parameterized cases ask for one key of one command and differ only in the JSON
// found there. Messages are compared whole, so a changed word in the reader fails here.
struct MismatchCase {
  const char* name;
  const char* args;
  const char* expected_error;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const MismatchCase& c, std::ostream* out) { *out << c.name; }

class TextMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(TextMismatch, DescribesTheValueFound) {
  const Json args = Json::parse(GetParam().args);
  auto value = CommandArgs("decompress_zip_file", args).text("filePath");
  // This has to stop the test on a mismatch, because the next line reads the error of a result
  // that would hold none.
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error().message, GetParam().expected_error);
}

// The last argument turns the case name into the test's suffix, so names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, TextMismatch,
    ::testing::Values(
        MismatchCase{"Missing", R"({})",
                     "invalid args `filePath` for command `decompress_zip_file`: command decompress_zip_file "
                     "missing required key filePath"},
        MismatchCase{"Null", R"({"filePath":null})",
                     "invalid args `filePath` for command `decompress_zip_file`: invalid type: null, expected a "
                     "string"},
        MismatchCase{"Integer", R"({"filePath":5})",
                     "invalid args `filePath` for command `decompress_zip_file`: invalid type: integer `5`, "
                     "expected a string"},
        MismatchCase{"Negative", R"({"filePath":-5})",
                     "invalid args `filePath` for command `decompress_zip_file`: invalid type: integer `-5`, "
                     "expected a string"},
        MismatchCase{"Float", R"({"filePath":1.5})",
                     "invalid args `filePath` for command `decompress_zip_file`: invalid type: floating point "
                     "`1.5`, expected a string"},
        MismatchCase{"Boolean", R"({"filePath":true})",
                     "invalid args `filePath` for command `decompress_zip_file`: invalid type: boolean `true`, "
                     "expected a string"},
        MismatchCase{"Array", R"({"filePath":["a"]})",
                     "invalid args `filePath` for command `decompress_zip_file`: invalid type: sequence, "
                     "expected a string"},
        MismatchCase{"Object", R"({"filePath":{}})",
                     "invalid args `filePath` for command `decompress_zip_file`: invalid type: map, expected a "
                     "string"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandArgs, BooleanGivenAsTextNamesTheKey) {
  const Json args = Json::parse(R"({"deleteFile":"true"})");
  auto value = CommandArgs("decompress_zip_file", args).boolean("deleteFile");
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error().message,
            "invalid args `deleteFile` for command `decompress_zip_file`: invalid type: string \"true\", expected "
            "a boolean");
}

TEST(CommandArgs, OptionalValuesAbsentOrNullAreNotGiven) {
  const Json args = Json::parse(R"({"a":null,"c":"x","d":["p","q"]})");
  CommandArgs reader("copy_folder_command", args);
  // A key holding null ("a") and a key that is absent ("b") both count as not given, and neither
  // is an error.
  EXPECT_EQ(reader.optional_text("a").value(), std::nullopt);
  EXPECT_EQ(reader.optional_text("b").value(), std::nullopt);
  EXPECT_EQ(reader.optional_text("c").value(), std::optional<std::string>("x"));
  // The list reader treats the same null like the text reader does, rather than reporting that a
  // sequence was expected.
  EXPECT_EQ(reader.optional_text_list("a").value(), std::nullopt);
  EXPECT_EQ(reader.optional_text_list("d").value(), (std::vector<std::string>{"p", "q"}));
}

TEST(CommandArgs, ListWithANonTextItemDescribesTheItem) {
  const Json args = Json::parse(R"({"excludedFolders":["db",3]})");
  auto value = CommandArgs("package_pack", args).optional_text_list("excludedFolders");
  ASSERT_FALSE(value.ok());
  // The key is named, but the value described is the offending item 3 and not the array around it.
  EXPECT_EQ(value.error().message,
            "invalid args `excludedFolders` for command `package_pack`: invalid type: integer `3`, expected a "
            "string");
}

TEST(CommandArgs, TextIsEscapedInDescriptions) {
  // The input holds a quote, a backslash and a real line break. The raw string expects each as a
  // two-character escape, so a description stays on one line.
  EXPECT_EQ(describe_json_value(Json("a\"b\\c\nd")), R"(string "a\"b\\c\nd")");
}

TEST(CommandArgs, ArgumentsOfANonObjectCallAreMissing) {
  // An array has no keys to look up, and the answer is the same as for an object without the key.
  const Json args = Json::array();
  auto value = CommandArgs("package_pack", args).text("path");
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error().message,
            "invalid args `path` for command `package_pack`: command package_pack missing required key path");
}

TEST(CommandTable, NamesAreExact) {
  // A changed case, a trailing space and the empty name must all miss: lookup neither folds case
  // nor trims. The empty name gives "Command  not found" with two spaces.
  for (const char* name : {"Package_pack", "package_pack ", "bring_to_Front", "", "plugin:fs|read"}) {
    auto answer = invoke_command_blocking(name, Json::object());
    ASSERT_FALSE(answer.ok()) << name;
    EXPECT_EQ(answer.error().message, std::string("Command ") + name + " not found");
  }
}

TEST(CommandTable, FirstMissingKeyInTableOrderIsNamed) {
  // An empty object lacks every key, yet only the first one read, path, is reported.
  auto answer = invoke_command_blocking("package_pack", Json::object());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message,
            "invalid args `path` for command `package_pack`: command package_pack missing required key path");
}

}  // namespace
}  // namespace vellumark
