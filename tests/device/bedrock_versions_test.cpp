// The version list: reading the file's records, its failure texts, and the download against a local peer.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "src/device/bedrock_versions.hpp"
#include "src/commands/command_invoke.hpp"
#include "src/commands/dispatch_command.hpp"
#include "tests/commands/fake_responder.hpp"
#include "tests/http/test_server.hpp"

namespace vellumark {
namespace {

using vellumark::testing::http_reply;
using vellumark::testing::refused_port;
using vellumark::testing::TestServer;

// Tests the list of Windows versions from its JSON text up to the command that returns it. The
// first tables parse texts directly and compare either the records or the exact error text with
// its line and column. The next tests let a TestServer on this machine play the peer and run
// fetch_bedrock_windows_versions through encodings, broken bodies, redirects and time limits. The
// last ones run the command itself, which takes its address from an environment variable. Error
// texts begin with "Failed to fetch", "Failed to read" or "Failed to parse", depending on the step
// that failed.
const BedrockWindowsVersions TWO_VERSIONS{"1.21.0", {"1.21.0", "1.20.0"}};
// The same list as a file, 62 bytes long. Some expected columns and byte counts below depend on
// that length.
const std::string TWO_VERSIONS_FILE = R"({"windows":{"stable":"1.21.0","versions":["1.21.0","1.20.0"]}})";

// A text that must parse, with the records it must give.
struct GoodCase {
  const char* name;
  std::string text;
  BedrockWindowsVersions expected;
};

class BedrockFileReads : public ::testing::TestWithParam<GoodCase> {};

TEST_P(BedrockFileReads, TheWindowsPart) {
  auto file = parse_bedrock_versions_file(GetParam().text);
  ASSERT_TRUE(file.ok()) << file.error().message;
  EXPECT_EQ(file->windows, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BedrockFileReads,
    ::testing::Values(
        GoodCase{"plain", TWO_VERSIONS_FILE, TWO_VERSIONS},
        GoodCase{"other_members_dropped",
                 R"({"linux":{"stable":"x"},"windows":{"preview":"1.22","versions":["1.21.0","1.20.0"],)"
                 R"("stable":"1.21.0","extra":[1,{"a":null},-2.5e3,true]},"z":false})",
                 TWO_VERSIONS},
        GoodCase{"array_forms", R"([["1.21.0",["1.21.0","1.20.0"]]])", TWO_VERSIONS},
        GoodCase{"empty_versions", R"({"windows":{"versions":[],"stable":"1.0"}})", {"1.0", {}}},
        GoodCase{"white_space_and_escapes",
                 "\r\n { \"windows\" :\t{ \"stable\" : \"1.\\u0032\\u00e9\\ud83d\\ude00\\n\" ,"
                 " \"versions\" : [ \"a\\\"b\" ] } }\n",
                 {"1.2\xC3\xA9\xF0\x9F\x98\x80\n", {"a\"b"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A text that must be refused, with the complete error message, position included.
struct BadCase {
  const char* name;
  std::string text;
  std::string message;
};

class BedrockFileFails : public ::testing::TestWithParam<BadCase> {};

TEST_P(BedrockFileFails, WithAPlacedDescription) {
  auto file = parse_bedrock_versions_file(GetParam().text);
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().message, GetParam().message);
}

// Columns count bytes from 1 and name the place where reading stopped. In "missing_versions" that
// is column 27, the brace that closes the inner object, because a field is known to be missing
// just when its object ends. "trailing_text" stops at the "x" after the 62 bytes and a space,
// hence 64. The depth limit is 128 levels, counting the outer object: 127 brackets inside it pass,
// and the 128th fails at column 5 + 128 = 133.
INSTANTIATE_TEST_SUITE_P(
    Cases, BedrockFileFails,
    ::testing::Values(
        BadCase{"missing_versions", R"({"windows":{"stable":"1.0"}})", "missing field `versions` at line 1 column 27"},
        BadCase{"both_missing_names_stable", R"({"windows":{}})", "missing field `stable` at line 1 column 13"},
        BadCase{"missing_windows", "{}", "missing field `windows` at line 1 column 2"},
        BadCase{"duplicate", R"({"windows":{"stable":"a","stable":"b","versions":[]}})",
                "duplicate field `stable` at line 1 column 34"},
        BadCase{"stable_number", R"({"windows":{"stable":1,"versions":[]}})",
                "invalid type: integer `1`, expected a string at line 1 column 22"},
        BadCase{"stable_null", R"({"windows":{"stable":null,"versions":[]}})",
                "invalid type: null, expected a string at line 1 column 25"},
        BadCase{"versions_string", R"({"windows":{"stable":"1","versions":"x"}})",
                "invalid type: string \"x\", expected a sequence at line 1 column 39"},
        BadCase{"versions_item_number", R"({"windows":{"stable":"1","versions":["a",2]}})",
                "invalid type: integer `2`, expected a string at line 1 column 42"},
        BadCase{"windows_empty_array", R"({"windows":[]})",
                "invalid length 0, expected struct BedrockWindowsVersions with 2 elements at line 1 column 13"},
        BadCase{"windows_short_array", R"({"windows":["1"]})",
                "invalid length 1, expected struct BedrockWindowsVersions with 2 elements at line 1 column 16"},
        BadCase{"file_empty_array", "[]",
                "invalid length 0, expected struct BedrockVersionsFile with 1 element at line 1 column 2"},
        BadCase{"file_long_array", R"([["1",[]],2])", "trailing characters at line 1 column 10"},
        BadCase{"file_number", "5", "invalid type: integer `5`, expected struct BedrockVersionsFile at line 1 column 1"},
        BadCase{"windows_string", R"({"windows":"x"})",
                "invalid type: string \"x\", expected struct BedrockWindowsVersions at line 1 column 14"},
        BadCase{"windows_true", R"({"windows":true})",
                "invalid type: boolean `true`, expected struct BedrockWindowsVersions at line 1 column 15"},
        BadCase{"windows_float", R"({"windows":1.5})",
                "invalid type: floating point `1.5`, expected struct BedrockWindowsVersions at line 1 column 14"},
        BadCase{"versions_map", R"({"windows":{"stable":"1","versions":{}}})",
                "invalid type: map, expected a sequence at line 1 column 37"},
        BadCase{"trailing_text", TWO_VERSIONS_FILE + " x", "trailing characters at line 1 column 64"},
        BadCase{"empty_text", "", "EOF while parsing a value at line 1 column 0"},
        BadCase{"plain_text_page", "Not Found", "expected value at line 1 column 1"},
        BadCase{"cut_short", R"({"windows":{"stable":"1",)", "EOF while parsing an object at line 1 column 25"},
        BadCase{"cut_in_string", R"({"windows":{"stable":"1)", "EOF while parsing a string at line 1 column 23"},
        BadCase{"placed_on_later_line", "{\n  \"windows\": {\n    \"stable\": 1\n  }\n}",
                "invalid type: integer `1`, expected a string at line 3 column 15"},
        BadCase{"trailing_comma", R"({"windows":{"stable":"1","versions":[],}})", "trailing comma at line 1 column 40"},
        BadCase{"missing_colon", R"({"windows" {})", "expected `:` at line 1 column 12"},
        BadCase{"missing_comma", R"({"windows":{"stable":"1" "versions":[]}})",
                "expected `,` or `}` at line 1 column 26"},
        BadCase{"bad_literal", R"({"a":tru})", "expected ident at line 1 column 9"},
        BadCase{"leading_zero", R"({"a":01})", "invalid number at line 1 column 7"},
        BadCase{"bad_escape", R"({"a":"\q"})", "invalid escape at line 1 column 8"},
        BadCase{"number_key", R"({1:2})", "key must be a string at line 1 column 2"},
        BadCase{"raw_control_character", "{\"a\":\"x\ty\"}",
                "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
        BadCase{"too_deep", "{\"x\":" + std::string(128, '[') + std::string(128, ']') + "}",
                "recursion limit exceeded at line 1 column 133"},
        BadCase{"deep_but_allowed", "{\"x\":" + std::string(127, '[') + std::string(127, ']') + "}",
                "missing field `windows` at line 1 column 260"}),
    [](const auto& info) { return std::string(info.param.name); });

// Cuts a valid text at every length, so the end falls inside an escape, a number, a literal, a key
// and between tokens. Each cut must fail with the column equal to the number of bytes read, which
// a parser that looked back or stopped early would get wrong.
TEST(BedrockVersions, EveryCutOfAFileFailsAtItsEnd) {
  const std::string text = "{\"windows\":{\"stable\":\"1.\\u00e9\",\"versions\":[\"a\",\"b\"],\"x\":[-1.5e3,true,null]}}";
  // The whole text must parse, or the failures below would prove nothing about the cuts.
  ASSERT_TRUE(parse_bedrock_versions_file(text).ok());
  for (std::size_t length = 0; length < text.size(); ++length) {
    auto file = parse_bedrock_versions_file(text.substr(0, length));
    ASSERT_FALSE(file.ok()) << length;
    EXPECT_NE(file.error().message.find(fmt::format("at line 1 column {}", length)), std::string::npos)
        << length << ": " << file.error().message;
  }
}

// The text is compared byte for byte, so the order of the members and the lack of spaces matter.
// An empty list stays as [].
TEST(BedrockVersions, TheAnswerIsCompactWithStableFirst) {
  EXPECT_EQ(bedrock_windows_versions_json(TWO_VERSIONS).dump(), R"({"stable":"1.21.0","versions":["1.21.0","1.20.0"]})");
  EXPECT_EQ(bedrock_windows_versions_json({"1.0", {}}).dump(), R"({"stable":"1.0","versions":[]})");
}

// Packs a text in one step, as a server would for "Content-Encoding: gzip".
std::string gzip(const std::string& text) {
  z_stream stream{};
  // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead of
  // its own.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the most the output can need, so the single deflate call with Z_FINISH has
  // room to complete.
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  // zlib declares its input pointer as non-const but does not write through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // Cuts the buffer to the bytes written; the unused zeros would otherwise be sent as part of the
  // body.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Writes the byte order mark FF FE and then each character with a zero byte after it, so "a"
// becomes 61 00. This is right for ASCII input only.
std::string utf16le_with_bom(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// One whole reply from the peer and what the download must make of it.
struct Download {
  const char* name;
  std::string reply;                // the peer's whole answer, head and body
  std::string expected;             // the answer as compact JSON, or the error text
  bool ok;
};

class BedrockDownload : public ::testing::TestWithParam<Download> {};

// Each case has its own server and client, and `ok` decides whether `expected` is compared with
// the JSON answer or with the error text.
TEST_P(BedrockDownload, Answers) {
  const Download& d = GetParam();
  TestServer server([&](const std::string&) { return d.reply; });
  auto client = http::create_http_client();
  ASSERT_TRUE(client.ok());
  auto versions = fetch_bedrock_windows_versions(**client, {server.url(), std::chrono::milliseconds(2000),
                                                            std::chrono::milliseconds(5000)});
  if (d.ok) {
    ASSERT_TRUE(versions.ok()) << versions.error().message;
    EXPECT_EQ(bedrock_windows_versions_json(*versions).dump(), d.expected);
  } else {
    ASSERT_FALSE(versions.ok());
    EXPECT_EQ(versions.error().message, d.expected);
  }
}

// The windows part of TWO_VERSIONS_FILE in the form the command returns.
const std::string ANSWER = R"({"stable":"1.21.0","versions":["1.21.0","1.20.0"]})";

// The HTTP status is not looked at: a 500 with a good body is accepted, and a 404 page fails when
// its text is parsed. The body is turned into UTF-8 first, by its byte order mark or the charset
// in Content-Type, so the Latin-1 byte E9 comes out as C3 A9. In "body_cut_short" the head
// promises 500 bytes and 62 arrive, which leaves the 438 in the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, BedrockDownload,
    ::testing::Values(
        Download{"good_body", http_reply(200, {"Content-Type: application/json"}, TWO_VERSIONS_FILE), ANSWER, true},
        Download{"error_status_with_json_body_is_read", http_reply(500, {}, TWO_VERSIONS_FILE), ANSWER, true},
        Download{"not_found_text_fails_at_parse", http_reply(404, {"Content-Type: text/plain"}, "Not Found"),
                 "Failed to parse Minecraft versions: expected value at line 1 column 1", false},
        Download{"utf16_bom", http_reply(200, {}, utf16le_with_bom(TWO_VERSIONS_FILE)), ANSWER, true},
        Download{"iso_8859_1_charset",
                 http_reply(200, {"Content-Type: application/json; charset=ISO-8859-1"},
                            "{\"windows\":{\"stable\":\"caf\xE9\",\"versions\":[]}}"),
                 "{\"stable\":\"caf\xC3\xA9\",\"versions\":[]}", true},
        Download{"unknown_charset", http_reply(200, {"Content-Type: application/json; charset=x-unknown"}, "{}"),
                 "Failed to read Minecraft versions: unknown character set \"x-unknown\" in the response's "
                 "Content-Type",
                 false},
        Download{"gzip_body", http_reply(200, {"Content-Encoding: gzip"}, gzip(TWO_VERSIONS_FILE)), ANSWER, true},
        Download{"body_cut_short",
                 "HTTP/1.1 200 OK\r\nContent-Length: 500\r\nConnection: close\r\n\r\n" + TWO_VERSIONS_FILE,
                 "Failed to read Minecraft versions: error decoding response body: transfer closed with 438 bytes "
                 "remaining to read",
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BedrockVersions, ARefusedConnectionFailsAtTheFetchStep) {
  auto client = http::create_http_client();
  ASSERT_TRUE(client.ok());
  auto versions = fetch_bedrock_windows_versions(
      **client, {"http://127.0.0.1:" + std::to_string(refused_port()) + "/versions.json"});
  ASSERT_FALSE(versions.ok());
  // rfind with position 0 tests whether the text starts with this prefix. The rest is left open,
  // since it describes the connection failure and the port changes.
  EXPECT_EQ(versions.error().message.rfind("Failed to fetch Minecraft versions: ", 0), 0u) << versions.error().message;
}

// The peer accepts the request and sends nothing back, so a time limit has to end the call. Short
// limits keep the test quick.
TEST(BedrockVersions, APeerThatNeverAnswersEndsAtTheTimeLimit) {
  TestServer server([](const std::string&) { return std::nullopt; });
  auto client = http::create_http_client();
  ASSERT_TRUE(client.ok());
  auto versions = fetch_bedrock_windows_versions(**client, {server.url(), std::chrono::milliseconds(1000),
                                                            std::chrono::milliseconds(300)});
  ASSERT_FALSE(versions.ok());
  EXPECT_EQ(versions.error().message.rfind("Failed to fetch Minecraft versions: ", 0), 0u) << versions.error().message;
  EXPECT_NE(versions.error().message.find("timed out"), std::string::npos);
}

// The peer answers "/versions.json" and "/hop/N" (N below `hops`) with a redirect to the next hop,
// and the last hop with the file; `last_hop` may send the redirect elsewhere instead.
std::optional<std::string> redirecting(const std::string& request, int hops, const std::string& last_hop) {
  // Stays 0 for "/versions.json", because sscanf stores nothing when the path does not match. The
  // first request thus counts as hop 0.
  int hop = 0;
  if (std::sscanf(request.c_str(), "GET /hop/%d ", &hop) != 1 && request.rfind("GET /versions.json ", 0) != 0) {
    return http_reply(404, {}, "no such path");
  }
  // With `hops` 2, "/versions.json" is sent to "/hop/1", which is the last hop and sends on to
  // `last_hop`; "/hop/2" then gives the file. With `hops` 0 the first request gets the file at
  // once. Both 302 and 301 replies are used along the way.
  if (hop < hops - 1) return http_reply(302, {"Location: /hop/" + std::to_string(hop + 1)}, "");
  if (hop == hops - 1) return http_reply(301, {"Location: " + last_hop}, "");
  return http_reply(200, {}, TWO_VERSIONS_FILE);
}

// Five redirects are followed and a sixth is an error. A redirect to a file or FTP address fails
// as well, so a peer cannot steer the download away from HTTP.
TEST(BedrockVersions, FollowsUpToFiveRedirectsWithinTheWeb) {
  struct Case {
    const char* name;
    int hops;
    const char* last_hop;  // where the last redirect leads; the next hop when empty
    bool ok;
  };
  const Case cases[] = {
      {"no redirect", 0, "", true},
      {"one redirect", 1, "", true},
      {"five redirects", 5, "", true},
      {"six redirects", 6, "", false},
      {"to a local file", 1, "file:///etc/hostname", false},
      {"to another protocol", 1, "ftp://127.0.0.1/versions.json", false},
  };
  auto client = http::create_http_client();
  ASSERT_TRUE(client.ok());
  for (const Case& c : cases) {
    // Declared before the server, whose handler refers to it, so it outlives the server.
    const std::string last_hop = *c.last_hop != '\0' ? c.last_hop : "/hop/" + std::to_string(c.hops);
    TestServer server([&](const std::string& request) { return redirecting(request, c.hops, last_hop); });
    auto versions = fetch_bedrock_windows_versions(**client, {server.url(), std::chrono::milliseconds(2000),
                                                              std::chrono::milliseconds(5000)});
    if (c.ok) {
      ASSERT_TRUE(versions.ok()) << c.name << ": " << versions.error().message;
      EXPECT_EQ(bedrock_windows_versions_json(*versions).dump(), ANSWER) << c.name;
    } else {
      ASSERT_FALSE(versions.ok()) << c.name;
      // A refused redirect counts as a failure to fetch, not to read or parse.
      EXPECT_EQ(versions.error().message.rfind("Failed to fetch Minecraft versions: ", 0), 0u)
          << c.name << ": " << versions.error().message;
    }
  }
}

// The command itself, with its address from the environment.
class BedrockCommand : public ::testing::Test {
 protected:
  // The environment belongs to the whole process, so the address must not stay set for tests that
  // run later.
  void TearDown() override { ::unsetenv("VELLUMARK_BEDROCK_VERSIONS_URL"); }
};

TEST_F(BedrockCommand, AnEmptyAddressAnswersNotConfigured) {
  ::setenv("VELLUMARK_BEDROCK_VERSIONS_URL", "", 1);
  auto answer = invoke_command_blocking("get_bedrock_windows_versions", Json::object());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message,
            "Failed to fetch Minecraft versions: no version-list address is configured (set "
            "VELLUMARK_BEDROCK_VERSIONS_URL)");
}

TEST_F(BedrockCommand, DownloadsFromTheConfiguredAddressOnEveryCall) {
  TestServer server([](const std::string&) { return http_reply(200, {}, TWO_VERSIONS_FILE); });
  ::setenv("VELLUMARK_BEDROCK_VERSIONS_URL", server.url().c_str(), 1);
  for (int call = 0; call < 2; ++call) {
    // The command takes no arguments it needs, and an unknown one does not make it fail.
    auto answer = invoke_command_blocking("get_bedrock_windows_versions", Json{{"ignored", 1}});
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_EQ(answer->dump(), ANSWER);
  }
  // Two calls make two requests, so the answer is not kept from one call to the next.
  EXPECT_EQ(server.requests().size(), 2u);
}

// While the peer is slow to answer, the command's worker is free for other tasks.
TEST_F(BedrockCommand, WaitsForThePeerWithoutHoldingAWorker) {
  std::promise<void> release;
  // A shared future can be copied into the server's handler and waited on there, while the test
  // keeps the promise that releases it.
  std::shared_future<void> released = release.get_future().share();
  TestServer server([released](const std::string&) {
    // Limited to 10 seconds, so the server can finish even if the test never releases it.
    released.wait_for(std::chrono::seconds(10));
    return http_reply(200, {}, TWO_VERSIONS_FILE);
  });
  ::setenv("VELLUMARK_BEDROCK_VERSIONS_URL", server.url().c_str(), 1);
  // With a single worker, a command that blocked it would keep every other task from running,
  // which makes the difference visible.
  runtime::Runtime one_worker(1);
  auto responder = std::make_shared<testing::FakeResponder>();
  auto call = testing::make_call("get_bedrock_windows_versions", Json::object(), responder);
  ASSERT_TRUE(dispatch_command(call, DispatchEnv{&one_worker, nullptr}));

  std::promise<void> other_task_ran;
  auto ran = other_task_ran.get_future();
  one_worker.spawn([&] { other_task_ran.set_value(); });
  // Waits less than the server's 10 seconds, so a worker held by the download cannot be freed by
  // the peer's answer within this time.
  const bool worker_was_free = ran.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // Comes before the check, so that the peer answers and the command can finish whether or not the
  // worker was free.
  release.set_value();
  // EXPECT and not ASSERT, because the test still has to collect the answer and wait for the other
  // task.
  EXPECT_TRUE(worker_was_free);

  auto answer = responder->wait();
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->kind, shell::CommandAnswer::Kind::value) << answer->error;
  EXPECT_EQ(answer->value.dump(), ANSWER);
  // The task refers to the local promise, so a task that was held up must run before that promise
  // is destroyed.
  if (!worker_was_free) ran.wait();
}

}  // namespace
}  // namespace vellumark
