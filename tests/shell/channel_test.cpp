// The command channel without a display: request parsing, routing, answers, exactly-once.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/shell/channel.hpp"

namespace {

using namespace vellumark::shell;
using vellumark::Json;

// Follows a command call from the page's request to the response it reads, without a window.
// parse_channel_request turns path, content type, header and body into a name, arguments and
// bytes; route_command_call hands the call to a service or the application's handler; the outcome
// travels through a OnceResponder, and encode_answer shapes it into a scheme response. Page stands
// at the far end and collects the answers, so the tests can count them as well as read them.
// Origin matching is checked separately with a table of addresses.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Collects what reaches the page.
struct Page {
  // Guards the list while responders deliver from several threads; the tests read it without the
  // lock once those threads are joined.
  std::mutex mutex;
  std::vector<CommandAnswer> answers;

  std::shared_ptr<Responder> responder(std::string name = "cmd") {
    // The callback keeps a bare pointer to this Page, so the Page has to outlive its responders,
    // including one dropped unanswered, which still delivers a rejection.
    return std::make_shared<OnceResponder>(std::move(name), [this](CommandAnswer answer) {
      std::lock_guard lock(mutex);
      answers.push_back(std::move(answer));
    });
  }
};

CommandCall call_of(std::string name, Page& page, Json args = Json::object()) {
  CommandCall call;
  call.name = name;
  call.args = std::move(args);
  call.window_label = "main";
  // Moves the name away, so it must come after call.name has been copied from it. The responder
  // needs the name for the error it sends when it is dropped.
  call.responder = page.responder(std::move(name));
  return call;
}

TEST(ChannelRequest, ArgumentsAndBytes) {
  auto json = parse_channel_request("/__shell__/invoke/plugin:fs|read_file", "application/json", "",
                                    bytes_of(R"({"path":"/a b"})"));
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(json->name, "plugin:fs|read_file");
  EXPECT_EQ(json->args, Json({{"path", "/a b"}}));
  EXPECT_TRUE(json->body.empty());

  // Zeros and 255 are in the payload on purpose: handling it as text would cut it short or alter
  // it.
  std::vector<std::uint8_t> payload{0, 1, 2, 255, 0};
  // With a binary body the arguments travel percent-encoded in the header. They are decoded
  // exactly once: %2Fx%25y becomes /x%y, and a second pass would stumble over the %y.
  auto raw = parse_channel_request("/__shell__/invoke/plugin:fs|write_file", "application/octet-stream",
                                   "%7B%22path%22%3A%22%2Fx%25y%22%7D", payload);
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(raw->args, Json({{"path", "/x%y"}}));
  EXPECT_EQ(raw->body, payload);

  // An empty body, null and {} all mean no arguments and come out as an empty object, so commands
  // need not tell them apart. The charset after the content type must not get in the way.
  for (const char* empty : {"", "null", "{}"}) {
    auto none = parse_channel_request("/__shell__/invoke/get_session_uuid", "application/json; charset=utf-8", "",
                                      bytes_of(empty));
    ASSERT_TRUE(none.ok()) << empty;
    EXPECT_EQ(none->args, Json::object()) << empty;
  }
}

TEST(ChannelRequest, MalformedCallsAreErrors) {
  struct Case {
    const char* path;
    const char* type;
    const char* header;
    const char* body;
  };
  // The escaped header %5B%5D decodes to [], which is valid JSON, so that row fails for its shape
  // and not for its encoding.
  const Case cases[] = {
      {"/__shell__/invoke/", "application/json", "", "{}"},             // no name
      {"/index.html", "application/json", "", "{}"},                    // not a call
      {"/__shell__/invoke/x", "application/json", "", "{"},             // not JSON
      {"/__shell__/invoke/x", "application/json", "", "[1,2]"},         // not an object
      {"/__shell__/invoke/x", "application/json", "", "\"text\""},      // not an object
      {"/__shell__/invoke/x", "application/octet-stream", "%zz", ""},   // bad escape in the header
      {"/__shell__/invoke/x", "application/octet-stream", "%5B%5D", ""},  // header not an object
      {"/__shell__/invoke/x", "multipart/form-data", "", "{}"},         // a Blob or a form
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(parse_channel_request(c.path, c.type, c.header, bytes_of(c.body)).ok()) << c.path << " " << c.body;
  }
}

TEST(ChannelAnswer, TellsThePageHowToReadTheBody) {
  auto header = [](const SchemeResponse& r, std::string_view name) {
    for (const auto& [k, v] : r.headers)
      if (k == name) return v;
    return std::string("<none>");
  };
  SchemeResponse value = encode_answer(CommandAnswer::of_value(Json{{"ok", true}, {"n", 1}}));
  EXPECT_EQ(value.status, 200);
  EXPECT_EQ(header(value, "Shell-Answer"), "json");
  EXPECT_EQ(header(value, "Content-Type"), "application/json");
  // The keys come out in the order they were put in; sorted keys would place n before ok and break
  // this comparison.
  EXPECT_EQ(std::string(value.body.begin(), value.body.end()), R"({"ok":true,"n":1})");

  SchemeResponse raw = encode_answer(CommandAnswer::of_bytes({9, 0, 8}));
  EXPECT_EQ(header(raw, "Shell-Answer"), "bytes");
  EXPECT_EQ(raw.body, (std::vector<std::uint8_t>{9, 0, 8}));

  SchemeResponse error = encode_answer(CommandAnswer::of_error("Command x not found"));
  // A failed command still travels with status 200; the Shell-Answer header alone tells the page
  // that the body is an error text.
  EXPECT_EQ(error.status, 200);
  EXPECT_EQ(header(error, "Shell-Answer"), "error");
  EXPECT_EQ(std::string(error.body.begin(), error.body.end()), "Command x not found");

  // A text that is not UTF-8 still makes an answer instead of an exception.
  SchemeResponse mangled = encode_answer(CommandAnswer::of_value(Json(std::string("a\xff"))));
  EXPECT_EQ(header(mangled, "Shell-Answer"), "json");
  // Asks only that the body parses, which leaves open what stands in for the bad byte.
  EXPECT_TRUE(Json::accept(std::string(mangled.body.begin(), mangled.body.end())));
}

TEST(ChannelOrigin, OnlyOurOwnOrigin) {
  struct Case {
    const char* uri;
    bool ours;
  };
  // The host has to match to its end. A prefix comparison would accept localhost.evil.org,
  // localhostx and localhost:8080, since all three begin like our own origin.
  const Case cases[] = {
      {"vellumark://localhost/", true},
      {"vellumark://localhost", true},
      {"vellumark://localhost/project/art/?x#y", true},
      {"vellumark://localhost.evil.org/", false},
      {"vellumark://localhostx/", false},
      {"vellumark://localhost:8080/", false},
      {"vellumark://other/", false},
      {"http://localhost/", false},
      {"http://127.0.0.1:8000/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_app_origin_uri(c.uri), c.ours) << c.uri;
  }
}

TEST(ChannelRouting, ServicesAndApplicationCommands) {
  Page page;
  std::vector<std::string> seen;
  std::vector<Service> services{
      {"fs", "", [&](std::string_view command, CommandCall& call) {
         // The service receives the command without its prefix: plugin:fs|read_file arrives here
         // as read_file, while call.name keeps the full text.
         seen.push_back("fs:" + std::string(command));
         call.responder->resolve(call.args);
       }},
      {"silent", "", [&](std::string_view, CommandCall&) {}},  // forgets to answer
      {"thrower", "", [&](std::string_view, CommandCall&) { throw std::runtime_error("boom"); }},
  };
  // Runs ahead of the service and judges the full name; its error message becomes the answer word
  // for word.
  ServiceGuard guard = [](const CommandCall& call) -> vellumark::Status {
    if (call.name == "plugin:fs|remove") return vellumark::make_error("plugin:fs|remove not allowed");
    return vellumark::ok_status();
  };
  CommandHandler handler = [&](CommandCall& call) {
    // Returning false means the command is not this handler's, and the router then answers that it
    // was not found.
    if (call.name != "package_pack") return false;
    seen.push_back("app:" + call.name);
    call.responder->resolve(true);
    return true;
  };

  struct Case {
    const char* name;
    const char* error;  // nullptr: answered with a value
  };
  // Names are compared exactly, so a capital letter or a trailing space makes another command. The
  // doubled spaces in two messages come from the names themselves: "plugin:" has an empty service
  // name, and "package_pack " ends in a space.
  const Case cases[] = {
      {"plugin:fs|read_file", nullptr},
      {"plugin:fs|remove", "plugin:fs|remove not allowed"},
      {"plugin:store|get", "plugin store not found"},
      {"plugin:", "plugin  not found"},
      {"plugin:silent|x", "Command plugin:silent|x ended without an answer"},
      {"plugin:thrower|x", "plugin:thrower|x failed: boom"},
      {"package_pack", nullptr},
      {"Package_pack", "Command Package_pack not found"},
      {"package_pack ", "Command package_pack  not found"},
  };
  for (const Case& c : cases) {
    page.answers.clear();
    // Nothing in the test keeps the call's responder, so for the silent service the last reference
    // goes with the call and the rejection is there by the time the answers are counted.
    route_command_call(services, guard, handler, call_of(c.name, page, Json{{"k", 1}}));
    ASSERT_EQ(page.answers.size(), 1u) << c.name;
    const CommandAnswer& answer = page.answers[0];
    if (c.error == nullptr) {
      EXPECT_EQ(answer.kind, CommandAnswer::Kind::value) << c.name << ": " << answer.error;
    } else {
      EXPECT_EQ(answer.kind, CommandAnswer::Kind::error) << c.name;
      EXPECT_EQ(answer.error, c.error) << c.name;
    }
  }
  // The refused remove left no entry, which shows that the guard stopped it before the service
  // ran.
  EXPECT_EQ(seen, (std::vector<std::string>{"fs:read_file", "app:package_pack"}));

  page.answers.clear();
  // A null handler is allowed, and an application command then ends as not found.
  route_command_call(services, guard, nullptr, call_of("bring_to_front", page));
  ASSERT_EQ(page.answers.size(), 1u);
  EXPECT_EQ(page.answers[0].error, "Command bring_to_front not found");
}

TEST(OnceResponder, OnlyTheFirstAnswerCounts) {
  Page page;
  {
    // Lives in a block of its own so that it is destroyed before the count; a rejection sent on
    // dropping an already answered responder would show up as a second answer.
    auto responder = page.responder();
    responder->resolve(1);
    responder->reject("late");
    responder->resolve(2);
  }
  ASSERT_EQ(page.answers.size(), 1u);
  EXPECT_EQ(page.answers[0].value, Json(1));
}

TEST(OnceResponder, AnswersRacingFromManyThreadsDeliverOnce) {
  // Repeated because a single round could miss the unlucky interleaving.
  for (int round = 0; round < 50; ++round) {
    Page page;
    auto responder = page.responder();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      // Each thread holds its own reference to the shared responder.
      threads.emplace_back([responder, i] { responder->resolve(i); });
    }
    // Gives up the test's reference while threads may still be running, so the responder's end can
    // fall into the race as well.
    responder.reset();
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(page.answers.size(), 1u);
    // Which thread wins is left open, but it has to be a value and not the rejection for an
    // unanswered call.
    EXPECT_EQ(page.answers[0].kind, CommandAnswer::Kind::value);
  }
}

TEST(OnceResponder, DroppedUnansweredRejects) {
  Page page;
  page.responder("get_session_uuid").reset();
  ASSERT_EQ(page.answers.size(), 1u);
  EXPECT_EQ(page.answers[0].kind, CommandAnswer::Kind::error);
  EXPECT_EQ(page.answers[0].error, "Command get_session_uuid ended without an answer");
}

}  // namespace
