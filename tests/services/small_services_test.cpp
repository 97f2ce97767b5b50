// Operating-system facts, path queries and page log records.
#include <gtest/gtest.h>

#include <vector>

#include "platform/log/log_sink.hpp"
#include "platform/shell/services/log_service.hpp"
#include "platform/shell/services/os_service.hpp"
#include "platform/shell/services/path_service.hpp"

namespace vellumark::shell {
namespace {

// Checks three small page-facing services through their plain functions, with no window or page
// running. The path tests pass in made-up folders, so their results do not depend on the user's
// home. The log test swaps the process-wide sink for one that collects records, and has to put the
// old one back before it ends.
TEST(OsService, LocaleNamesBecomeLanguageTags) {
  // Encoding and modifier are dropped and the underscore becomes a hyphen: `pt_BR.ISO-8859-1@x`
  // gives `pt-BR`. `C` and `POSIX` name no language, so they give an empty tag, with or without an
  // encoding.
  const std::pair<const char*, const char*> cases[] = {
      {"es_ES.UTF-8", "es-ES"}, {"fr_FR@euro", "fr-FR"}, {"en", "en"}, {"C", ""}, {"POSIX", ""},
      {"C.UTF-8", ""},          {"", ""},                {"pt_BR.ISO-8859-1@x", "pt-BR"}};
  for (const auto& [posix, tag] : cases) {
    EXPECT_EQ(bcp47_from_posix_locale(posix), tag) << posix;
  }
}

TEST(OsService, PageScriptPublishesTheFactsReadOnly) {
  const OsFacts facts{"\n", "linux", "linux", "unix", "6.1.0", "x86_64", ""};
  const std::string script = os_page_script(facts);
  // In the raw string `\n` is a backslash and an n: the newline has to arrive escaped, since a
  // bare one would break the script's string literal.
  EXPECT_NE(script.find(R"("eol":"\n")"), std::string::npos);
  EXPECT_NE(script.find(R"("exe_extension":"")"), std::string::npos);
  EXPECT_NE(script.find("Object.freeze"), std::string::npos);
  EXPECT_EQ(current_os_facts().os_type, "linux");
}

TEST(PathService, ResolvesTheApplicationFolders) {
  const KnownFolders folders{"/home/u/.local/share/Vellumark", "/home/u/.local/state/Vellumark",
                             "/home/u/Downloads", "/tmp", "/home/u"};
  EXPECT_EQ(call_path_service(folders, "resolve_directory", {{"directory", "AppData"}}).value,
            "/home/u/.local/share/Vellumark");
  // The relative path is joined and then normalized: `a/../b` shrinks to `b` under the downloads
  // folder.
  EXPECT_EQ(call_path_service(folders, "resolve_directory", {{"directory", "Download"}, {"path", "a/../b"}}).value,
            "/home/u/Downloads/b");
  EXPECT_EQ(call_path_service(folders, "resolve_directory", {{"directory", "Desktop"}}).kind,
            CommandAnswer::Kind::error);
  // An absolute path would replace the base folder when joined, so it has to be an error.
  EXPECT_EQ(call_path_service(folders, "resolve_directory", {{"directory", "AppData"}, {"path", "/etc"}}).kind,
            CommandAnswer::Kind::error);
}

TEST(PathService, LexicalQueries) {
  // Empty folders will do, as these commands work on the text of their arguments alone.
  const KnownFolders folders{};
  struct Case {
    const char* command;
    Json args;
    Json expected;
  };
  const Case cases[] = {
      {"join", {{"paths", {"/a", "b/", "c.png"}}}, "/a/b/c.png"},
      {"join", {{"paths", {"/a", "../b"}}}, "/b"},
      {"basename", {{"path", "/a/b/c.png"}}, "c.png"},
      {"basename", {{"path", "/a/b/c.png"}, {"ext", ".png"}}, "c"},
      {"dirname", {{"path", "/a/b/c.png"}}, "/a/b"},
      {"extname", {{"path", "/a/b/c.tar.gz"}}, "gz"},
      {"is_absolute", {{"path", "a/b"}}, false},
      {"normalize", {{"path", "/a/./b/../c/"}}, "/a/c"},
  };
  for (const Case& c : cases) {
    CommandAnswer answer = call_path_service(folders, c.command, c.args);
    EXPECT_EQ(answer.value, c.expected) << c.command << " " << c.args.dump() << " " << answer.error;
  }
}

TEST(LogService, PageRecordsReachTheLogSinkWithTheirLevel) {
  std::vector<std::pair<LogLevel, std::string>> records;
  // The sink holds `records` by reference, so it must not stay installed after this test returns.
  LogSink previous = set_log_sink([&](const LogRecord& record) {
    records.emplace_back(record.level, std::string(record.target) + ": " + std::string(record.message));
  });
  EXPECT_EQ(call_log_service("log", {{"level", 3}, {"message", "hello"}, {"location", "app.tsx"}}).kind,
            CommandAnswer::Kind::value);
  // With no location given, the target falls back to `webview`, as the last check expects.
  EXPECT_EQ(call_log_service("log", {{"level", 5}, {"message", "bad"}}).kind, CommandAnswer::Kind::value);
  EXPECT_EQ(call_log_service("log", {{"level", 9}, {"message", "x"}}).kind, CommandAnswer::Kind::error);
  EXPECT_EQ(call_log_service("log", {{"message", "x"}}).kind, CommandAnswer::Kind::error);
  // The checks above are EXPECTs, which carry on after a failure; an ASSERT there could return
  // before this restore.
  set_log_sink(previous);
  // Two records from four calls: the unknown level 9 and the missing level were refused without
  // reaching the sink.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], std::make_pair(LogLevel::info, std::string("app.tsx: hello")));
  EXPECT_EQ(records[1], std::make_pair(LogLevel::error, std::string("webview: bad")));
}

}  // namespace
}  // namespace vellumark::shell
