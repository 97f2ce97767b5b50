// The file-system service: commands inside the scopes work, paths outside never reach the disk.
#include "platform/shell/services/fs_service.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/permission_set.hpp"
#include "platform/base/fd.hpp"

namespace vellumark::shell {
namespace {

namespace fs = std::filesystem;

// Each test sends commands with JSON arguments and a raw body through call, which runs them
// against a scope over a temporary tree, and then looks at the disk itself. The answer is a JSON
// value, bytes or an error text, and its kind has to be checked before the matching field is used.
// app gives paths under a scoped folder and outside gives paths under Desktop, which the scope
// does not cover. Some tests also replace the system calls beneath the service to force
// interruptions, short transfers or a full disk.
class FsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fs-service-XXXXXX").string();
    // Expected error texts and link targets are built from root_, so it must be free of links to
    // match the resolved paths the service reports.
    root_ = fs::canonical(mkdtemp(pattern.data()));
    fs::create_directories(root_ / "data/Vellumark");
    fs::create_directories(root_ / "state/Vellumark");
    fs::create_directories(root_ / "Downloads");
    fs::create_directories(root_ / "Desktop");
    auto scope = FsScope::create(main_capability_policy(),
                                 ScopeFolders{app("").string(), (root_ / "state/Vellumark").string(),
                                              (root_ / "Downloads").string()});
    ASSERT_TRUE(scope.ok());
    scope_.emplace(std::move(*scope));
  }
  // Links are removed as links, so the ones some tests make are not followed while the tree is
  // cleared.
  void TearDown() override { fs::remove_all(root_); }

  // Joining does not tidy the path: ".." steps stay in it and reach the service as written.
  fs::path app(const std::string& relative) const { return root_ / "data/Vellumark" / relative; }
  fs::path outside(const std::string& relative) const { return root_ / "Desktop" / relative; }

  CommandAnswer call(std::string_view command, Json args, std::string body = {}) {
    // The body is copied by its length, so zero bytes inside it survive. The vector lives until
    // the call has returned.
    std::vector<std::uint8_t> bytes(body.begin(), body.end());
    return call_fs_service(*scope_, command, args, bytes);
  }

  // Reads around the service, so a test does not check the service against itself. A missing file
  // reads as empty text, which is why absence is checked with fs::exists instead.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path root_;
  std::optional<FsScope> scope_;
};

// Real system calls, but every other one interrupted and none moving more than three bytes.
std::atomic<int> g_fake_calls{0};
// fetch_add answers the count before adding, so calls 0, 2, 4 and so on are interrupted and the
// ones between go through. The count is shared by reading, writing and opening, so a plain retry
// succeeds at once.
bool interrupt_this_call() {
  if (g_fake_calls.fetch_add(1) % 2 == 0) {
    errno = EINTR;
    return true;
  }
  return false;
}
// The entries stand in the order read, write, pread, pwrite, openat. The two that take an offset
// go straight to the system and are not counted.
const FdSyscalls kChoppy{
    [](int fd, void* buffer, std::size_t size) -> ssize_t {
      // min leaves requests below three bytes as they are, so a request for nothing stays one.
      return interrupt_this_call() ? -1 : ::read(fd, buffer, std::min<std::size_t>(size, 3));
    },
    [](int fd, const void* data, std::size_t size) -> ssize_t {
      return interrupt_this_call() ? -1 : ::write(fd, data, std::min<std::size_t>(size, 3));
    },
    [](int fd, void* buffer, std::size_t size, off_t offset) { return ::pread(fd, buffer, size, offset); },
    [](int fd, const void* data, std::size_t size, off_t offset) { return ::pwrite(fd, data, size, offset); },
    [](int dir_fd, const char* path, int flags, mode_t mode) {
      return interrupt_this_call() ? -1 : ::openat(dir_fd, path, flags, mode);
    },
};

TEST_F(FsServiceTest, InterruptedAndShortTransfersLoseNothing) {
  const std::string file = app("Projects/choppy.bin").string();
  fs::create_directories(app("Projects"));
  std::string bytes;
  // Steps of 7 wrap at 256, as in 37 * 7 = 259, which is stored as 3. The 100 values still all
  // differ, so a lost, repeated or swapped piece shows in the comparison.
  for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<char>(i * 7));
  // The replaced calls stay in force to the end of the test, so they cover both the write and the
  // read.
  ScopedFdSyscalls choppy(kChoppy);
  // The counter is global; starting it from zero makes the very first call an interrupted one.
  g_fake_calls = 0;
  CommandAnswer written = call("write_file", {{"path", file}}, bytes);
  ASSERT_EQ(written.kind, CommandAnswer::Kind::value) << written.error;
  CommandAnswer read_back = call("read_file", {{"path", file}});
  ASSERT_EQ(read_back.kind, CommandAnswer::Kind::bytes) << read_back.error;
  EXPECT_EQ(std::string(read_back.bytes.begin(), read_back.bytes.end()), bytes);
  // At three bytes a time, 100 bytes take 34 transfers each way, each with an interrupted try
  // before it, which comes to well over 60 calls. Calls made past the replaced table would not be
  // counted.
  EXPECT_GT(g_fake_calls.load(), 60) << "the file-system service bypasses the descriptor module";
}

TEST_F(FsServiceTest, WritesReadsListsAndRemovesInsideTheScope) {
  const std::string folder = app("Projects/p1").string();
  // Neither Projects nor p1 exists yet, so this needs the recursive option.
  ASSERT_EQ(call("mkdir", {{"path", folder}, {"options", {{"recursive", true}}}}).kind, CommandAnswer::Kind::value);
  const std::string file = folder + "/project.json";
  // The length is given because a plain C string would end at the zero byte: seven characters of
  // JSON, the zero and 0xff make 9.
  const std::string bytes("{\"a\":1}\0\xff", 9);
  ASSERT_EQ(call("write_file", {{"path", file}}, bytes).kind, CommandAnswer::Kind::value);
  EXPECT_EQ(read(file), bytes);

  CommandAnswer read_back = call("read_file", {{"path", file}});
  ASSERT_EQ(read_back.kind, CommandAnswer::Kind::bytes);
  EXPECT_EQ(std::string(read_back.bytes.begin(), read_back.bytes.end()), bytes);

  // The text command takes its content from "data" in the arguments, whereas write_file takes it
  // from the body.
  ASSERT_EQ(call("write_text_file", {{"path", file}, {"data", "more"}, {"options", {{"append", true}}}}).kind,
            CommandAnswer::Kind::value);
  EXPECT_EQ(read(file), bytes + "more");

  CommandAnswer listing = call("read_dir", {{"path", folder}});
  ASSERT_EQ(listing.kind, CommandAnswer::Kind::value);
  ASSERT_EQ(listing.value.size(), 1u);
  EXPECT_EQ(listing.value[0]["name"], "project.json");
  EXPECT_EQ(listing.value[0]["isFile"], true);

  CommandAnswer info = call("stat", {{"path", file}});
  ASSERT_EQ(info.kind, CommandAnswer::Kind::value);
  // The 9 bytes written first and the 4 of "more" make 13.
  EXPECT_EQ(info.value["size"], bytes.size() + 4);
  EXPECT_EQ(call("exists", {{"path", file}}).value, true);

  const std::string renamed = folder + "/renamed.json";
  ASSERT_EQ(call("rename", {{"oldPath", file}, {"newPath", renamed}}).kind, CommandAnswer::Kind::value);
  // The folder still holds renamed.json, so removing it depends on the recursive option.
  ASSERT_EQ(call("remove", {{"path", folder}, {"options", {{"recursive", true}}}}).kind,
            CommandAnswer::Kind::value);
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(FsServiceTest, RefusesPathsOutsideTheScopeWithoutTouchingThem) {
  // The stream is a temporary, so the file is flushed and closed before the next statement runs.
  std::ofstream(outside("keep.txt")) << "keep";
  const std::string escape = app("../../../Desktop/keep.txt").string();
  // Commands with two paths need both of them judged, so rename appears once with the outside path
  // as its source and once as its destination.
  for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
           {"write_file", {{"path", outside("new.txt").string()}}},
           {"write_file", {{"path", escape}}},
           {"read_file", {{"path", outside("keep.txt").string()}}},
           {"remove", {{"path", outside("keep.txt").string()}}},
           {"mkdir", {{"path", outside("dir").string()}}},
           {"rename", {{"oldPath", outside("keep.txt").string()}, {"newPath", app("stolen.txt").string()}}},
           {"rename", {{"oldPath", app("x").string()}, {"newPath", outside("x").string()}}},
           {"copy_file", {{"fromPath", outside("keep.txt").string()}, {"toPath", app("copy.txt").string()}}},
       }) {
    CommandAnswer answer = call(command, args, "data");
    EXPECT_EQ(answer.kind, CommandAnswer::Kind::error) << command << " " << args.dump();
  }
  // An error answer alone does not prove that nothing happened, so the disk is compared with its
  // state before the calls.
  EXPECT_EQ(read(outside("keep.txt")), "keep");
  EXPECT_FALSE(fs::exists(outside("new.txt")));
  EXPECT_FALSE(fs::exists(outside("dir")));
  EXPECT_FALSE(fs::exists(app("stolen.txt")));
  EXPECT_FALSE(fs::exists(app("copy.txt")));
}

TEST_F(FsServiceTest, LinksOutOfTheScopeAreNotFollowed) {
  std::ofstream(outside("target.txt")) << "outside";
  fs::create_symlink(outside("target.txt"), app("link.txt"));
  // One link stands at the end of a path and the other in the middle. In desk/new.txt the last
  // name does not exist, so the folder before it has to be resolved to see where the file would
  // land.
  fs::create_directory_symlink(root_ / "Desktop", app("desk"));

  EXPECT_EQ(call("write_file", {{"path", app("link.txt").string()}}, "x").kind, CommandAnswer::Kind::error);
  EXPECT_EQ(call("write_file", {{"path", app("desk/new.txt").string()}}, "x").kind, CommandAnswer::Kind::error);
  EXPECT_EQ(call("read_file", {{"path", app("link.txt").string()}}).kind, CommandAnswer::Kind::error);
  EXPECT_EQ(read(outside("target.txt")), "outside");
  EXPECT_FALSE(fs::exists(outside("new.txt")));

  // The link itself lives in the scope, so it may be removed; its target stays.
  EXPECT_EQ(call("remove", {{"path", app("link.txt").string()}}).kind, CommandAnswer::Kind::value);
  // is_symlink looks at the link itself, whereas exists would follow it to the target.
  EXPECT_FALSE(fs::is_symlink(app("link.txt")));
  EXPECT_EQ(read(outside("target.txt")), "outside");
}

TEST_F(FsServiceTest, ListingsSayWhereLinksLead) {
  fs::create_directories(app("pick/texts"));
  std::ofstream(app("pick/texts/en_US.lang")) << "pack.name=Inside";
  std::ofstream(app("elsewhere.lang")) << "pack.name=Elsewhere";
  fs::create_symlink(app("pick/texts/en_US.lang"), app("pick/inner.lang"));
  // outer.lang leads out of the folder listed but stays inside the scope. Its target is still
  // reported, so a caller can tell it from inner.lang.
  fs::create_symlink(app("elsewhere.lang"), app("pick/outer.lang"));
  // gone.lang is never made, so this link leads nowhere.
  fs::create_symlink(app("pick/gone.lang"), app("pick/dangling.lang"));

  CommandAnswer listing = call("read_dir", {{"path", app("pick").string()}});
  ASSERT_EQ(listing.kind, CommandAnswer::Kind::value);
  std::map<std::string, Json> by_name;
  // Folder entries come in no fixed order, so they are looked up by name.
  for (const Json& entry : listing.value) by_name[entry["name"].get<std::string>()] = entry;
  EXPECT_EQ(by_name["inner.lang"]["target"], fs::canonical(app("pick/texts/en_US.lang")).string());
  EXPECT_EQ(by_name["outer.lang"]["target"], fs::canonical(app("elsewhere.lang")).string());
  EXPECT_TRUE(by_name["dangling.lang"]["target"].is_null());
  // With no target to report, this flag still tells a dangling link from a file.
  EXPECT_EQ(by_name["dangling.lang"]["isSymlink"], true);
  // An entry that is not a link carries no "target" key at all.
  EXPECT_FALSE(by_name["texts"].contains("target"));
}

TEST_F(FsServiceTest, ErrorsNameTheCommandAndPath) {
  CommandAnswer missing = call("read_file", {{"path", app("missing.json").string()}});
  ASSERT_EQ(missing.kind, CommandAnswer::Kind::error);
  // The path appears as the caller gave it, followed by the system's own text for the error.
  EXPECT_EQ(missing.error, "failed to read_file " + app("missing.json").string() + ": No such file or directory");
  // Without a path the command answers an error instead of acting on an empty one.
  EXPECT_EQ(call("read_file", Json::object()).kind, CommandAnswer::Kind::error);
  EXPECT_EQ(call("watch", {{"path", app("").string()}}).error, "plugin:fs|watch is not supported");
}

std::string text_of(const CommandAnswer& answer) { return std::string(answer.bytes.begin(), answer.bytes.end()); }

TEST_F(FsServiceTest, RangedReadsAnswerTheBytesThereAndNoMore) {
  const std::string file = app("Projects/pack.zip").string();
  fs::create_directories(app("Projects"));
  // The literal is split after \xff because a hex escape takes in as many hex digits as follow,
  // and "abcdef" would all count. The 12 bytes are 4 for the signature, 2 binary ones and 6
  // letters.
  std::ofstream(file, std::ios::binary) << std::string("PK\x03\x04\0\xff" "abcdef", 12);
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::uint64_t length;
    std::string expected;
  };
  // The letters begin at byte 6, so offset 9 is "d" and a request for 100 bytes gives the three
  // left. A range that starts at or past byte 12 gives no bytes and is still a success, so a
  // caller can read on until it gets nothing.
  for (const Case& c : std::vector<Case>{
           {"the start", 0, 4, "PK\x03\x04"},
           {"the middle, binary bytes kept", 4, 4, std::string("\0\xff" "ab", 4)},
           {"a range running past the end is short", 9, 100, "def"},
           {"a range at the end is empty", 12, 5, ""},
           {"a range beyond the end is empty", 1'000'000, 5, ""},
           {"an empty range", 3, 0, ""},
       }) {
    CommandAnswer answer = call("read_file", {{"path", file}, {"offset", c.offset}, {"length", c.length}});
    ASSERT_EQ(answer.kind, CommandAnswer::Kind::bytes) << c.name << ": " << answer.error;
    EXPECT_EQ(text_of(answer), c.expected) << c.name;
  }
}

TEST_F(FsServiceTest, RangedReadsAreBoundedInLength) {
  const std::string file = app("big.bin").string();
  std::ofstream(file, std::ios::binary) << "x";
  // Growing the file this way fills it with zero bytes without the test having to write 16 MiB.
  fs::resize_file(file, READ_RANGE_LIMIT + 4096);

  // Offset 1 plus the limit ends inside the file, which is 4096 bytes longer than the limit, so a
  // short answer could not be blamed on the end of the file.
  CommandAnswer whole_limit = call("read_file", {{"path", file}, {"offset", 1}, {"length", READ_RANGE_LIMIT}});
  ASSERT_EQ(whole_limit.kind, CommandAnswer::Kind::bytes) << whole_limit.error;
  EXPECT_EQ(whole_limit.bytes.size(), READ_RANGE_LIMIT);

  // The limit itself is allowed and one byte more is not. Too long a request is refused and not
  // cut down, unlike a range that merely runs past the end of the file.
  CommandAnswer over = call("read_file", {{"path", file}, {"offset", 0}, {"length", READ_RANGE_LIMIT + 1}});
  ASSERT_EQ(over.kind, CommandAnswer::Kind::error);
  EXPECT_EQ(over.error, "invalid args `length` for command `read_file`: 16777217 bytes is more than 16777216");
}

TEST_F(FsServiceTest, RangedReadsKeepToTheScopes) {
  std::ofstream(outside("secret.zip")) << "secret";
  fs::create_symlink(outside("secret.zip"), app("link.zip"));
  std::ofstream(outside("picked.zip")) << "picked archive";
  // The grant names this one file, so secret.zip in the same folder stays closed.
  scope_->grant_read(outside("picked.zip").string(), false);

  // The same refusal is expected for a plain outside path, for one with ".." in it and for a link
  // that sits inside the scope.
  for (const std::string& path : {outside("secret.zip").string(), app("../../../Desktop/secret.zip").string(),
                                  app("link.zip").string()}) {
    CommandAnswer answer = call("read_file", {{"path", path}, {"offset", 0}, {"length", 6}});
    ASSERT_EQ(answer.kind, CommandAnswer::Kind::error) << path;
    EXPECT_NE(answer.error.find("outside the permitted folders"), std::string::npos) << answer.error;
    EXPECT_TRUE(answer.bytes.empty());
  }

  // A file the creator picked in the open dialog is readable by ranges, as it is whole.
  CommandAnswer picked = call("read_file", {{"path", outside("picked.zip").string()}, {"offset", 7}, {"length", 7}});
  ASSERT_EQ(picked.kind, CommandAnswer::Kind::bytes) << picked.error;
  EXPECT_EQ(text_of(picked), "archive");
}

TEST_F(FsServiceTest, RangedReadsRefuseBadArgumentsAndTargets) {
  const std::string file = app("pack.zip").string();
  std::ofstream(file) << "data";
  fs::create_directories(app("Projects"));
  // Both keys share one message, so the expected text is built from the key that is at fault.
  auto expected_for = [](std::string_view key) {
    return fmt::format("invalid args `{}` for command `read_file`: expected a whole number of bytes", key);
  };
  struct Case {
    const char* name;
    Json args;
    std::string expected;
  };
  // The number must already be a whole, non-negative one: -1 is not wrapped into a huge offset,
  // "0" is not converted and 1.5 is not rounded. Giving an offset makes the length required. The
  // last two rows have valid numbers, so their failures come from the file system.
  for (const Case& c : std::vector<Case>{
           {"a negative offset", {{"path", file}, {"offset", -1}, {"length", 2}}, expected_for("offset")},
           {"an offset as text", {{"path", file}, {"offset", "0"}, {"length", 2}}, expected_for("offset")},
           {"a fractional length", {{"path", file}, {"offset", 0}, {"length", 1.5}}, expected_for("length")},
           {"an offset without a length", {{"path", file}, {"offset", 0}}, expected_for("length")},
           {"a folder", {{"path", app("Projects").string()}, {"offset", 0}, {"length", 2}},
            "failed to read_file " + app("Projects").string() + ": Is a directory"},
           {"a missing file", {{"path", app("gone.zip").string()}, {"offset", 0}, {"length", 2}},
            "failed to read_file " + app("gone.zip").string() + ": No such file or directory"},
       }) {
    CommandAnswer answer = call("read_file", c.args);
    ASSERT_EQ(answer.kind, CommandAnswer::Kind::error) << c.name;
    EXPECT_EQ(answer.error, c.expected) << c.name;
  }
}

// The records of a many-file read, as (kind, text) pairs.
std::vector<std::pair<std::uint32_t, std::string>> records_of(const CommandAnswer& answer) {
  // A record is a four-byte kind, a four-byte length and then that many bytes. Kind 0 carries a
  // file's content and kind 1 the text of its failure.
  std::vector<std::pair<std::uint32_t, std::string>> records;
  const auto u32 = [&answer](std::size_t at) {
    std::uint32_t value = 0;
    // The lowest byte comes first, so the loop runs from the last byte down: 06 00 00 00 gives 6.
    // at() throws if a header is cut short, instead of reading past the end.
    for (int i = 3; i >= 0; --i) value = value << 8 | answer.bytes.at(at + i);
    return value;
  };
  for (std::size_t at = 0; at < answer.bytes.size();) {
    const std::uint32_t kind = u32(at), length = u32(at + 4);
    records.emplace_back(kind, std::string(answer.bytes.begin() + at + 8, answer.bytes.begin() + at + 8 + length));
    // The header alone moves the position on by 8, so an empty record cannot stall the loop. With
    // 6 bytes of content the next record starts 14 bytes further.
    at += 8 + length;
  }
  return records;
}

TEST_F(FsServiceTest, ManyFileReadsAnswerEachFileInOrderAndSayWhyOneFails) {
  fs::create_directories(app("Projects/p/out/skins"));
  // The zero byte in the middle shows that content is carried by its length and not up to a
  // terminator.
  std::ofstream(app("Projects/p/out/skins/a.png"), std::ios::binary) << std::string("\x89PNG\0a", 6);
  std::ofstream(app("Projects/p/out/skins/empty.png"));
  std::ofstream(outside("secret.png")) << "secret";
  const std::string gone = app("Projects/p/out/skins/gone.png").string();
  CommandAnswer answer = call("read_file", {{"paths",
                                             {app("Projects/p/out/skins/a.png").string(), gone,
                                              outside("secret.png").string(), app("Projects/p/out/skins").string(),
                                              app("Projects/p/out/skins/empty.png").string()}}});
  // Three of the five paths fail, yet the answer as a whole is bytes: each failure stays in its
  // own record.
  ASSERT_EQ(answer.kind, CommandAnswer::Kind::bytes) << answer.error;
  const auto records = records_of(answer);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0], std::make_pair(0u, std::string("\x89PNG\0a", 6)));
  EXPECT_EQ(records[1], std::make_pair(1u, "failed to read_file " + gone + ": No such file or directory"));
  EXPECT_EQ(records[2].first, 1u);
  EXPECT_NE(records[2].second.find("outside the permitted folders"), std::string::npos) << records[2].second;
  EXPECT_EQ(records[3], std::make_pair(1u, "failed to read_file " + app("Projects/p/out/skins").string() + ": Is a directory"));
  // An empty file is kind 0 with no bytes, so it cannot be mistaken for a failure.
  EXPECT_EQ(records[4], std::make_pair(0u, std::string()));

  // A malformed list, unlike an unreadable file, fails the whole command: once for a single string
  // in place of the list and once for a number inside it.
  for (const Json& bad : {Json{{"paths", "a.png"}}, Json{{"paths", {app("a").string(), 3}}}}) {
    CommandAnswer refused = call("read_file", bad);
    ASSERT_EQ(refused.kind, CommandAnswer::Kind::error);
    EXPECT_EQ(refused.error, "invalid args `paths` for command `read_file`: expected a list of strings");
  }
}

// Each folder of a many-file read is resolved once for all its files, and the scopes still judge
// every file by where it really is: through a linked folder, a linked file or "..".
TEST_F(FsServiceTest, ManyFileReadsJudgeEachFileWhereItReallyIs) {
  fs::create_directories(app("Projects/p/skins"));
  std::ofstream(app("Projects/p/skins/a.png")) << "a";
  std::ofstream(app("Projects/p/skins/b.png")) << "b";
  std::ofstream(outside("secret.png")) << "secret";
  // This link covers a folder that lies in the scope by name and outside it in fact; the two below
  // do the same for single files, one leading out and one staying in.
  fs::create_directory_symlink(outside(""), app("Projects/p/away"));
  fs::create_symlink(outside("secret.png"), app("Projects/p/skins/secret.png"));
  fs::create_symlink(app("Projects/p/skins/a.png"), app("Projects/p/skins/also-a.png"));
  const std::string skins = app("Projects/p/skins").string();
  const std::string refused = "outside the permitted folders";
  // The order matters: a refused file stands between a.png and b.png of the same folder, so a
  // refusal must not spoil what was resolved for that folder. The path going up and out climbs
  // from skins through p, Projects, Vellumark and data to root_, and from there into Desktop.
  const struct {
    const char* name;
    std::string path;
    std::string answer;  // the bytes, or a part of the failure text
    bool ok;
  } cases[] = {
      {"a file", skins + "/a.png", "a", true},
      {"a file linked to one outside", skins + "/secret.png", refused, false},
      {"a file of the same folder after it", skins + "/b.png", "b", true},
      {"a file linked to one inside", skins + "/also-a.png", "a", true},
      {"a file in a folder linked outside", app("Projects/p/away/secret.png").string(), refused, false},
      {"a file reached by going up and out", skins + "/../../../../../Desktop/secret.png", refused, false},
      {"a file reached by going up and in", skins + "/../skins/b.png", "b", true},
      {"a missing file", skins + "/gone.png", "failed to read_file " + skins + "/gone.png: No such file", false},
  };
  Json paths = Json::array();
  for (const auto& c : cases) paths.push_back(c.path);
  CommandAnswer answer = call("read_file", {{"paths", paths}});
  ASSERT_EQ(answer.kind, CommandAnswer::Kind::bytes) << answer.error;
  const auto records = records_of(answer);
  ASSERT_EQ(records.size(), std::size(cases));
  // Records carry no path of their own, so a record belongs to the path at the same position in
  // the request.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(records[i].first, cases[i].ok ? 0u : 1u) << cases[i].name << ": " << records[i].second;
    if (cases[i].ok) {
      EXPECT_EQ(records[i].second, cases[i].answer) << cases[i].name;
    } else {
      // A refusal also holds a path that differs from row to row, so only the fixed part of its
      // text is looked for.
      EXPECT_NE(records[i].second.find(cases[i].answer), std::string::npos) << cases[i].name << ": " << records[i].second;
    }
  }
  // A refusal names the file where it really is, as a single read does.
  EXPECT_NE(records[1].second.find(outside("secret.png").string()), std::string::npos) << records[1].second;
  EXPECT_NE(records[4].second.find(outside("secret.png").string()), std::string::npos) << records[4].second;
}

// The answer stays within the ranged-read bound: it stops before the file that would pass it, and
// a file larger than the bound alone is refused instead of answered.
TEST_F(FsServiceTest, ManyFileReadsAreBoundedInLength) {
  fs::create_directories(app("Projects"));
  const std::string half = app("Projects/half.bin").string(), big = app("Projects/big.bin").string();
  std::ofstream(half, std::ios::binary) << "x";
  // Half the limit is 8388608 bytes.
  fs::resize_file(half, READ_RANGE_LIMIT / 2);
  std::ofstream(big, std::ios::binary) << "x";
  fs::resize_file(big, READ_RANGE_LIMIT + 1);

  CommandAnswer first = call("read_file", {{"paths", {half, half, half}}});
  ASSERT_EQ(first.kind, CommandAnswer::Kind::bytes) << first.error;
  const auto records = records_of(first);
  // Two halves alone would exactly meet the limit, but each record adds 8 bytes of header: 2 *
  // 8388616 = 16777232, which is 16 too many. A caller sees from the number of records which paths
  // it has to ask for again.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].second.size(), READ_RANGE_LIMIT / 2);

  // With the oversized file first, its failure takes little room and the half after it still fits.
  CommandAnswer over = call("read_file", {{"paths", {big, half}}});
  ASSERT_EQ(over.kind, CommandAnswer::Kind::bytes) << over.error;
  const auto answered = records_of(over);
  ASSERT_EQ(answered.size(), 2u);
  EXPECT_EQ(answered[0], std::make_pair(1u, fmt::format("failed to read_file {}: {} bytes is more than {}; read it alone",
                                                        big, READ_RANGE_LIMIT + 1, READ_RANGE_LIMIT)));
  EXPECT_EQ(answered[1].second.size(), READ_RANGE_LIMIT / 2);
}

// Each file is read only as far as the size it had when it was opened. A file of the system that
// says it holds nothing while it answers text stands for one that grows while it is read.
TEST_F(FsServiceTest, ManyFileReadsKeepEachFileToItsSize) {
  const std::string grows = "/proc/self/status";
  // These two checks hold up the rest of the test: the system has to report a size of zero for
  // this file and still give text when it is read.
  ASSERT_EQ(fs::file_size(grows), 0u);
  ASSERT_FALSE(read(grows).empty());
  // The file lies outside the scopes, so without a grant it would be refused before its size
  // mattered.
  scope_->grant_read(grows, false);
  fs::create_directories(app("Projects"));
  std::ofstream(app("Projects/a.txt")) << "abc";
  CommandAnswer answer = call("read_file", {{"paths", {grows, app("Projects/a.txt").string()}}});
  ASSERT_EQ(answer.kind, CommandAnswer::Kind::bytes) << answer.error;
  const auto records = records_of(answer);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], std::make_pair(0u, std::string()));
  // The second record shows the layout has held: bytes beyond the announced length would be parsed
  // as the next header.
  EXPECT_EQ(records[1], std::make_pair(0u, std::string("abc")));
}

// A named pipe without a writer blocks a plain open until something writes to it.
TEST_F(FsServiceTest, WholeFileReadsRefuseANamedPipeAtOnce) {
  fs::create_directories(app("Projects/p/out/picked"));
  const std::string pipe = app("Projects/p/out/picked/manifest.json").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  for (const char* command : {"read_file", "read_text_file"}) {
    // The call needs a thread of its own, because one stuck in open could not notice the time
    // limit. The future from std::async also waits in its destructor, so a stuck call has to be
    // freed before the loop goes on.
    auto answered = std::async(std::launch::async, [&] { return call(command, {{"path", pipe}}); });
    // The five seconds are only an upper bound; a prompt answer ends the wait at once.
    if (answered.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // Let the stuck open return so the test can end.
      const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << command << " waited on the pipe";
      answered.wait();
      continue;
    }
    const CommandAnswer answer = answered.get();
    ASSERT_EQ(answer.kind, CommandAnswer::Kind::error) << command;
    EXPECT_EQ(answer.error, fmt::format("failed to {} {}: not a regular file", command, pipe));
  }
}

// The hidden temporary files an atomic write leaves in `folder`, which must be none once it ends.
std::vector<std::string> temporary_files_in(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Both ends of the name have to match, so a hidden file such as .staged.project.json is not
    // counted.
    if (name.starts_with(".") && name.ends_with(".tmp")) found.push_back(name);
  }
  return found;
}

TEST_F(FsServiceTest, AtomicWritesReplaceTheFileWholeInOneStep) {
  fs::create_directories(app("Projects/p1"));
  const fs::path file = app("Projects/p1/project.json");
  std::ofstream(file) << "the old record, longer than the new one";
  // A reader that opened the old file keeps reading the old bytes: the new file is put in place
  // by a rename, never by rewriting the old one where it lies.
  auto reader = open_fd(file.c_str(), O_RDONLY);
  ASSERT_TRUE(reader.ok());
  const std::string bytes("{\"a\":1}\0\xff", 9);

  CommandAnswer written = call("write_file_atomically", {{"path", file.string()}}, bytes);
  ASSERT_EQ(written.kind, CommandAnswer::Kind::value) << written.error;
  EXPECT_EQ(read(file), bytes);
  // The buffer starts as zeros and at most 63 of its 64 bytes are filled, so the 39 characters of
  // the old text stay terminated for the string comparison.
  char old_bytes[64] = {};
  ASSERT_GT(::pread(reader->get(), old_bytes, sizeof old_bytes - 1, 0), 0);
  EXPECT_STREQ(old_bytes, "the old record, longer than the new one");
  EXPECT_EQ(temporary_files_in(app("Projects/p1")), std::vector<std::string>{});

  // A file that is not there yet is made, and an empty body makes an empty file.
  ASSERT_EQ(call("write_file_atomically", {{"path", app("Projects/p1/new.json").string()}}, "x").kind,
            CommandAnswer::Kind::value);
  EXPECT_EQ(read(app("Projects/p1/new.json")), "x");
  // Here the file already has content, so an empty body has to replace it and must not count as
  // nothing to do.
  ASSERT_EQ(call("write_file_atomically", {{"path", file.string()}}, "").kind, CommandAnswer::Kind::value);
  EXPECT_EQ(read(file), "");
}

// Opening still works and only plain writes fail, so the failure comes after a temporary file
// could have been made, which then has to be cleaned up.
const FdSyscalls kDiskFull{
    [](int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); },
    [](int, const void*, std::size_t) -> ssize_t {
      // The error text is made from errno, so it has to be set along with the -1.
      errno = ENOSPC;
      return -1;
    },
    [](int fd, void* buffer, std::size_t size, off_t offset) { return ::pread(fd, buffer, size, offset); },
    [](int fd, const void* data, std::size_t size, off_t offset) { return ::pwrite(fd, data, size, offset); },
    [](int dir_fd, const char* path, int flags, mode_t mode) { return ::openat(dir_fd, path, flags, mode); },
};

TEST_F(FsServiceTest, AFailedAtomicWriteLeavesTheOldFileAndNoTemporaryOne) {
  // This makes p1 and, inside it, a folder that bears a file's name.
  fs::create_directories(app("Projects/p1/taken.json"));
  const fs::path file = app("Projects/p1/project.json");
  std::ofstream(file) << "old";
  {
    // The block limits the full disk to this one call; the failures further down must come from
    // their own causes.
    ScopedFdSyscalls full(kDiskFull);
    CommandAnswer answer = call("write_file_atomically", {{"path", file.string()}}, "new");
    ASSERT_EQ(answer.kind, CommandAnswer::Kind::error);
    // The error names the file that was asked for and not the temporary one the write failed on.
    EXPECT_EQ(answer.error, "failed to write_file_atomically " + file.string() + ": No space left on device");
  }
  EXPECT_EQ(read(file), "old");

  // The rename fails: a folder stands where the file would go.
  const fs::path folder = app("Projects/p1/taken.json");
  CommandAnswer over_folder = call("write_file_atomically", {{"path", folder.string()}}, "new");
  ASSERT_EQ(over_folder.kind, CommandAnswer::Kind::error);
  EXPECT_NE(over_folder.error.find("failed to write_file_atomically"), std::string::npos) << over_folder.error;
  EXPECT_TRUE(fs::is_directory(folder));

  // The folder is gone: nothing is made, and the failure says which file.
  const fs::path gone = app("Projects/gone/project.json");
  // An atomic write does not create missing parent folders; that stays with mkdir.
  CommandAnswer no_folder = call("write_file_atomically", {{"path", gone.string()}}, "new");
  ASSERT_EQ(no_folder.kind, CommandAnswer::Kind::error);
  EXPECT_EQ(no_folder.error, "failed to write_file_atomically " + gone.string() + ": No such file or directory");
  EXPECT_FALSE(fs::exists(app("Projects/gone")));
  // One look at the end covers both failures in p1, the full disk and the folder in the way.
  EXPECT_EQ(temporary_files_in(app("Projects/p1")), std::vector<std::string>{});
}

TEST_F(FsServiceTest, AtomicWritesKeepToTheScopes) {
  std::ofstream(outside("keep.txt")) << "keep";
  fs::create_symlink(outside("keep.txt"), app("link.txt"));
  fs::create_directory_symlink(root_ / "Desktop", app("desk"));
  for (const fs::path& refused :
       {outside("keep.txt"), outside("new.txt"), app("../../../Desktop/keep.txt"), app("desk/new.txt")}) {
    CommandAnswer answer = call("write_file_atomically", {{"path", refused.string()}}, "stolen");
    ASSERT_EQ(answer.kind, CommandAnswer::Kind::error) << refused;
    // The reason is checked too, since some of these paths could also fail just for not existing.
    EXPECT_NE(answer.error.find("outside the permitted folders"), std::string::npos) << answer.error;
  }
  EXPECT_EQ(call("write_file_atomically", Json::object(), "x").kind, CommandAnswer::Kind::error);
  EXPECT_EQ(read(outside("keep.txt")), "keep");
  // The scope has to be judged before the temporary file is made; judged later, one could appear
  // next to an outside target.
  EXPECT_EQ(temporary_files_in(root_ / "Desktop"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(outside("new.txt")));
}

// A link at the name written, whether it leads out of the scopes, nowhere, or to another file in
// them, is replaced by the file, and what it led to stays as it was; so is one at a rename's
// names. A staged file's name with a link planted at it would otherwise fail every save.
TEST_F(FsServiceTest, AtomicWritesAndRenamesReplaceALinkAtTheNameWithoutFollowingIt) {
  fs::create_directories(app("Projects/p1"));
  std::ofstream(outside("keep.txt")) << "keep";
  std::ofstream(app("Projects/p1/project.json")) << "the project";
  const fs::path staged = app("Projects/p1/.staged.project.json");
  for (const fs::path& target : {outside("keep.txt"), root_ / "gone.json", app("Projects/p1/project.json")}) {
    // This removes the link or file itself and does nothing if neither is there, as in the first
    // round. From the second round on, the previous round's file would make create_symlink fail.
    fs::remove(staged);
    fs::create_symlink(target, staged);
    CommandAnswer written = call("write_file_atomically", {{"path", staged.string()}}, "staged");
    ASSERT_EQ(written.kind, CommandAnswer::Kind::value) << target << ": " << written.error;
    // Checked apart from the content, because reading through a link that was followed would also
    // give "staged".
    EXPECT_FALSE(fs::is_symlink(staged)) << target;
    EXPECT_EQ(read(staged), "staged") << target;
  }
  EXPECT_EQ(read(outside("keep.txt")), "keep");
  EXPECT_EQ(read(app("Projects/p1/project.json")), "the project");
  // Writing through the dangling link would have created this file.
  EXPECT_FALSE(fs::exists(root_ / "gone.json"));

  // Put in place over a link left at the file's own name.
  fs::remove(app("Projects/p1/project.json"));
  // The staged file is an ordinary one by now, left by the last round above, so the link to
  // replace is the one at the new name.
  fs::create_symlink(outside("keep.txt"), app("Projects/p1/project.json"));
  CommandAnswer renamed = call(
      "rename", {{"oldPath", staged.string()}, {"newPath", app("Projects/p1/project.json").string()}});
  ASSERT_EQ(renamed.kind, CommandAnswer::Kind::value) << renamed.error;
  EXPECT_FALSE(fs::is_symlink(app("Projects/p1/project.json")));
  EXPECT_EQ(read(app("Projects/p1/project.json")), "staged");
  EXPECT_EQ(read(outside("keep.txt")), "keep");
  EXPECT_EQ(temporary_files_in(app("Projects/p1")), std::vector<std::string>{});
}

TEST_F(FsServiceTest, TreeMovesStayInOneProjectsFolder) {
  for (const char* file : {"Projects/p1/import-moving/Content/a.json", "Projects/p1/out/Content/b.json",
                           "Projects/p2/out/Content/c.json", "Sessions/s1/x.json"}) {
    fs::create_directories(app(file).parent_path());
    // Each file holds its own original path, so reading it after a move tells where it came from.
    std::ofstream(app(file)) << file;
  }
  fs::create_directories(outside("staged"));
  fs::create_directory_symlink(app("Projects/p1/out"), app("Projects/p1/out_link"));
  // Nothing exists here yet; the move makes it when it has something to set aside.
  const fs::path displaced = app("Projects/p1/import-displaced");
  const auto move = [this](const fs::path& from, const fs::path& to, const fs::path& aside) {
    return call("move_tree", {{"from", from.string()}, {"to", to.string()}, {"displaced", aside.string()}});
  };
  struct Refused {
    const char* name;
    fs::path from;
    fs::path to;
    fs::path displaced;
    const char* reason;
  };
  const fs::path moving = app("Projects/p1/import-moving");
  const fs::path out = app("Projects/p1/out");
  // Most rows change one argument of an otherwise valid move, and each is matched to its reason,
  // so a refusal for some other cause does not pass. The displaced folder is held to the same
  // project as the two trees and may not lie within either of them.
  const Refused refused[] = {
      {"into another project", moving, app("Projects/p2/out"), displaced, "is not inside"},
      {"onto the project's folder", moving, app("Projects/p1"), displaced, "is not inside"},
      {"the project's folder itself", app("Projects/p1"), app("Projects/p2/out"), displaced,
       "not inside a folder a move"},
      {"outside the projects", app("Sessions/s1"), out, displaced, "not inside a folder a move"},
      {"outside the scopes", outside("staged"), out, displaced, "outside the permitted folders"},
      {"one inside the other", app("Projects/p1/out/Content"), out, displaced, "one inside the other"},
      {"through a link", moving, app("Projects/p1/out_link"), displaced, "is a symbolic link"},
      {"displaced into another project", moving, out, app("Projects/p2/aside"), "is not inside"},
      {"displaced into the tree", moving, out, app("Projects/p1/out/aside"), "one inside the other"},
  };
  for (const Refused& c : refused) {
    CommandAnswer answer = move(c.from, c.to, c.displaced);
    ASSERT_EQ(answer.kind, CommandAnswer::Kind::error) << c.name;
    EXPECT_NE(answer.error.find(c.reason), std::string::npos) << c.name << ": " << answer.error;
  }
  // The refused moves must have left the trees where they were, since the accepted move below
  // starts from them.
  EXPECT_TRUE(fs::exists(app("Projects/p1/import-moving/Content/a.json")));
  EXPECT_TRUE(fs::exists(app("Projects/p2/out/Content/c.json")));

  // Content now holds a.json and b.json in the staged tree, against b.json alone in the one it
  // replaces.
  std::ofstream(app("Projects/p1/import-moving/Content/b.json")) << "new b";
  CommandAnswer moved = move(moving, out, displaced);
  ASSERT_EQ(moved.kind, CommandAnswer::Kind::value) << moved.error;
  // The staged folder holds all the one there held: the two are exchanged, the old one displaced.
  EXPECT_EQ(moved.value, (Json{{"placed", 1}, {"whole", false}, {"displaced", 1}}));
  // The old Content folder was displaced as a whole under the name "0", so b.json sits directly
  // below that.
  EXPECT_EQ(read(displaced / "0/b.json"), "Projects/p1/out/Content/b.json");
  // The text names import-moving, which shows that this file came from the staged tree.
  EXPECT_EQ(read(app("Projects/p1/out/Content/a.json")), "Projects/p1/import-moving/Content/a.json");
  EXPECT_EQ(read(app("Projects/p1/out/Content/b.json")), "new b");
  EXPECT_FALSE(fs::exists(app("Projects/p1/import-moving")));
  // A tree's removal takes as long as the tree is large: it runs away from the window's thread.
  EXPECT_TRUE(is_long_fs_command("remove", {{"path", displaced.string()}, {"options", {{"recursive", true}}}}));
  // Only a "recursive" that is the boolean true counts as long; a missing one, or text such as
  // "yes", does not.
  EXPECT_FALSE(is_long_fs_command("remove", {{"path", displaced.string()}}));
  EXPECT_FALSE(is_long_fs_command("remove", {{"path", displaced.string()}, {"options", {{"recursive", "yes"}}}}));
}

}  // namespace
}  // namespace vellumark::shell
