// The update service end to end against a loopback update host: keys and signatures made by
// minisign, a script standing in for the executable, installed into a temporary folder.
#include "platform/updater/updater.hpp"

#include <linux/fs.h>
#include <sodium.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/base/fd.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/updater_service.hpp"
#include "tests/http/test_server.hpp"

namespace vellumark::updater {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using vellumark::testing::http_reply;
using vellumark::testing::TestServer;

// Takes Updater and UpdaterService through check, download, verification and install against a web
// server on loopback. The fixture writes an old executable, makes a key pair and starts a server
// whose handler picks its replies from HostState under a mutex; the serve_ helpers change those
// replies. Both executables are shell scripts, so running the installed file tells which one is
// there. A test signs the package, serves a release, calls check, then download_and_install, which
// works on the release that check found. Failed installs end in expect_old_executable_kept.
const std::string OLD_EXECUTABLE = "#!/bin/sh\necho old\n";

// A script big enough to arrive in many network reads; the shell stops at `exit`.
std::string new_executable() {
  std::string script = "#!/bin/sh\necho new\nexit 0\n";
  // Adds about 400 KB: each line is 16 characters plus one to five digits.
  for (int line = 0; line < 20'000; ++line) script += "# padding line " + std::to_string(line) + "\n";
  return script;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The length from sodium_base64_encoded_len includes the terminating zero, which the encoder
  // writes but which is not part of the text.
  out.resize(out.size() - 1);
  return out;
}

// Runs the program through the shell and collects its standard output. If it cannot be started the
// result is empty, which matches none of the expected outputs.
std::string output_of(const fs::path& program) {
  std::string out;
  if (FILE* pipe = ::popen(program.c_str(), "r")) {
    char buffer[256];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
    ::pclose(pipe);
  }
  return out;
}

// ASSERT_EQ needs a function that returns void, and it leaves only this function: the caller
// carries on, with the test already marked as failed.
void run(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command << " (is minisign installed?)";
}

struct KeyPair {
  fs::path public_file;
  fs::path secret_file;
  // The setting is the base64 form of the whole public key file, its comment line included, not
  // just of the key line.
  std::string setting() const { return base64(read_file(public_file)); }
};

KeyPair make_keys(const fs::path& folder, const std::string& name) {
  KeyPair keys{folder / (name + ".pub"), folder / (name + ".key")};
  // -W leaves the secret key without a password, so neither this command nor the later signing
  // stops to ask for one.
  run("minisign -G -W -p " + keys.public_file.string() + " -s " + keys.secret_file.string());
  return keys;
}

// The text of the signature file minisign writes for `file`.
std::string sign(const KeyPair& keys, const fs::path& file, bool legacy) {
  const fs::path signature = file.string() + ".minisig";
  // With -l the signature covers the file's bytes directly; without it, minisign signs a hash of
  // the file. The updater has to accept both forms.
  run(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s " + keys.secret_file.string() + " -m " +
      file.string() + " -x " + signature.string() + " -t 'vellumark release'");
  return read_file(signature);
}

// What the loopback update host serves; changed by the tests while it runs.
struct HostState {
  // Held by the handler while it builds a reply and by the tests while they change one.
  std::mutex mutex;
  std::string description_reply;
  std::string package_reply;
  // Redirects the update endpoint and the package address answer before the real answer.
  int check_hops = 0;
  int package_hops = 0;
};

// The reply to a request for `path` while `hops` redirects remain before `wanted`: a 302 or 301
// to the next hop under "/hop/<path>/".
std::optional<std::string> hop_or(const std::string& head, const std::string& path, int hops, std::string wanted) {
  // A request for the plain path has no hop number and counts as hop 0.
  int hop = 0;
  const std::string hop_prefix = "GET /hop" + path + "/";
  // atoi stops at the space before the protocol, so "GET /hop/package/3 HTTP/1.1" gives 3.
  if (head.starts_with(hop_prefix)) hop = std::atoi(head.c_str() + hop_prefix.size());
  // With two hops, /package answers 302 to /hop/package/1, that answers 301 to /hop/package/2, and
  // there 2 >= 2 gives the wanted reply.
  if (hop >= hops) return wanted;
  return http_reply(hop % 2 == 0 ? 302 : 301, {"Location: /hop" + path + "/" + std::to_string(hop + 1)}, "");
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init returns 1 when it has already run, as it has from the second test on, so only a
    // negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    std::string pattern = (fs::temp_directory_path() / "updater-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "install");
    fs::create_directories(root_ / "downloads");
    executable_ = root_ / "install" / "vellumark";
    write_file(executable_, OLD_EXECUTABLE);
    fs::permissions(executable_, fs::perms(0755));
    package_ = new_executable();
    package_file_ = root_ / "vellumark-1.0.9";
    write_file(package_file_, package_);
    keys_ = make_keys(root_, "release");
    serve_package(package_);
    server_ = std::make_unique<TestServer>([this](const std::string& head) -> std::optional<std::string> {
      std::lock_guard lock(host_.mutex);
      // Matched by prefix, because the rest of the path carries the target, the version and the
      // architecture.
      if (head.starts_with("GET /update/") || head.starts_with("GET /hop/update/")) {
        return hop_or(head, "/update", host_.check_hops, host_.description_reply);
      }
      // The space after the path makes this an exact match.
      if (head.starts_with("GET /package ") || head.starts_with("GET /hop/package/")) {
        return hop_or(head, "/package", host_.package_hops, host_.package_reply);
      }
      return http_reply(404, {}, "");
    });
  }
  void TearDown() override {
    // The handler reads host_ through the captured this, so the server has to go before the
    // fixture's members do.
    server_.reset();
    fs::remove_all(root_);
  }

  void serve_package(const std::string& bytes) {
    std::lock_guard lock(host_.mutex);
    host_.package_reply = http_reply(200, {"Content-Type: application/octet-stream"}, bytes);
  }
  // Takes the complete reply, headers included, so a test can serve an error status or a reply cut
  // short.
  void serve_package_reply(std::string reply) {
    std::lock_guard lock(host_.mutex);
    host_.package_reply = std::move(reply);
  }
  void serve_description(const std::string& body) {
    std::lock_guard lock(host_.mutex);
    host_.description_reply = http_reply(200, {"Content-Type: application/json"}, body);
  }
  // Needs server_ for the package address, so it can be called only after the server has been
  // started. The signature field is the base64 form of the entire signature file.
  void serve_release(const std::string& signature_file) {
    Json description{{"version", "1.0.9"},
                     {"date", "2026-12-16T12:00:00Z"},
                     {"notes", "Faster packaging"},
                     {"platforms",
                      {{"linux-x86_64", {{"url", server_->url("/package")}, {"signature", base64(signature_file)}}}}}};
    serve_description(description.dump());
  }

  // The key is expected in the form that KeyPair::setting gives; an empty string means that no key
  // is configured.
  UpdaterConfig config(std::string key) const {
    UpdaterConfig config;
    config.endpoints = {server_->url("/update/{{target}}/{{current_version}}/{{arch}}")};
    config.public_key = std::move(key);
    config.current_version = "1.0.8";
    config.installed_executable = executable_;
    config.download_folder = root_ / "downloads";
    config.connect_timeout = std::chrono::milliseconds(2'000);
    config.download_timeout = std::chrono::milliseconds(20'000);
    return config;
  }

  std::unique_ptr<Updater> updater(std::string key) {
    auto client = http::create_http_client();
    EXPECT_TRUE(client.ok());
    return std::make_unique<Updater>(config(std::move(key)), std::move(*client));
  }

  bool package_was_requested() const {
    for (const std::string& request : server_->requests()) {
      if (request.starts_with("GET /package ")) return true;
    }
    return false;
  }

  // The old executable is there byte for byte, and nothing else was left beside it.
  void expect_old_executable_kept() const {
    EXPECT_EQ(read_file(executable_), OLD_EXECUTABLE);
    EXPECT_EQ(fs::status(executable_).permissions(), fs::perms(0755));
    EXPECT_EQ(output_of(executable_), "old\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_ / "install")) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"vellumark"});
    // Neither a partial nor a complete package may stay behind in the download folder.
    EXPECT_TRUE(fs::is_empty(root_ / "downloads"));
  }

  fs::path root_;
  fs::path executable_;
  std::string package_;
  fs::path package_file_;
  KeyPair keys_;
  HostState host_;
  std::unique_ptr<TestServer> server_;
};

TEST_F(UpdaterTest, AGoodUpdateInstallsAndTheNewExecutableRuns) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
    // Puts the old bytes back for the second round. Rewriting an existing file leaves its mode
    // alone, and the first install has kept it at 0755.
    write_file(executable_, OLD_EXECUTABLE);
    serve_release(sign(keys_, package_file_, legacy));
    auto service = updater(keys_.setting());

    auto found = service->check();
    ASSERT_TRUE(found.ok()) << found.error().message;
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->version, "1.0.9");
    EXPECT_EQ((*found)->date, "2026-12-16T12:00:00Z");
    // The version in the path is the configured current one, not the one on offer.
    EXPECT_THAT(server_->requests().back(), StartsWith("GET /update/linux/1.0.8/x86_64 HTTP/1.1\r\n"));

    std::vector<DownloadEvent> events;
    Status installed = service->download_and_install([&](const DownloadEvent& event) { events.push_back(event); });
    ASSERT_TRUE(installed.ok()) << installed.error().message;
    EXPECT_EQ(read_file(executable_), package_);
    EXPECT_EQ(fs::status(executable_).permissions(), fs::perms(0755));
    EXPECT_EQ(output_of(executable_), "new\n");
    EXPECT_TRUE(fs::is_empty(root_ / "downloads"));

    // At the least one start, one piece of progress and one finish.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, DownloadEvent::Kind::started);
    EXPECT_EQ(events.front().content_length, std::optional<std::uint64_t>(package_.size()));
    EXPECT_EQ(events.back().kind, DownloadEvent::Kind::finished);
    std::uint64_t received = 0;
    // Skips the first and the last event. A chunk length is the size of that chunk, not a running
    // total, so the sum has to come to the package's size.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, DownloadEvent::Kind::progress);
      received += events[i].chunk_length;
    }
    EXPECT_EQ(received, package_.size());
  }
}

TEST_F(UpdaterTest, TheEndpointAndThePackageMayEachRedirectUpToFiveTimes) {
  struct Case {
    const char* name;
    int check_hops;
    int package_hops;
    bool found;
    bool installed;
  };
  // The limit applies to each request on its own: five redirects on the check and five on the
  // package pass together, while a sixth on either is refused. With six on the package the release
  // is still found, because check does not fetch the package.
  const Case cases[] = {
      {"the endpoint redirected once", 1, 0, true, true},
      {"the package redirected once", 0, 1, true, true},
      {"both redirected five times", 5, 5, true, true},
      {"the endpoint redirected six times", 6, 0, false, false},
      {"the package redirected six times", 0, 6, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(executable_, OLD_EXECUTABLE);
    {
      // The inner block releases the lock before serve_release, which takes the same mutex further
      // down; a std::mutex cannot be locked twice by one thread.
      std::lock_guard lock(host_.mutex);
      host_.check_hops = c.check_hops;
      host_.package_hops = c.package_hops;
    }
    serve_release(sign(keys_, package_file_, false));
    auto service = updater(keys_.setting());
    auto found = service->check();
    ASSERT_EQ(found.ok() && found->has_value(), c.found) << (found.ok() ? "no update" : found.error().message);
    if (!c.found) {
      expect_old_executable_kept();
      continue;
    }
    // An empty callback is accepted: reporting progress is optional.
    Status installed = service->download_and_install({});
    ASSERT_EQ(installed.ok(), c.installed) << (installed.ok() ? "installed" : installed.error().message);
    if (c.installed) {
      EXPECT_EQ(read_file(executable_), package_);
    } else {
      expect_old_executable_kept();
    }
  }
}

// Swaps the trusted comment for another text and keeps its global signature.
std::string with_trusted_comment(const std::string& signature_file, const std::string& comment) {
  // The file has four lines: untrusted comment, signature, trusted comment, global signature. The
  // global signature covers the signature and the trusted comment, so changing the comment spoils
  // only that one and leaves the package's own signature good.
  std::istringstream in(signature_file);
  std::string untrusted, signature, trusted, global;
  std::getline(in, untrusted);
  std::getline(in, signature);
  std::getline(in, trusted);
  std::getline(in, global);
  return untrusted + "\n" + signature + "\ntrusted comment: " + comment + "\n" + global + "\n";
}

TEST_F(UpdaterTest, AnUpdateThatFailsACheckLeavesTheOldExecutable) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string key;  // "release", "none" or "other"
    // Compared as a prefix, so a text ending in a colon and a space leaves the detail after it
    // open.
    std::string error;
    bool downloads;  // whether the package is fetched before the failure is found
  };
  const std::vector<Case> cases{
      {"wrong key id",
       [this] {
         // A minisign signature carries the id of the key that made it, so the mismatch shows
         // before any of the package is fetched.
         KeyPair other = make_keys(root_, "other");
         serve_release(sign(other, package_file_, false));
       },
       "release", std::string(OTHER_KEY_TEXT), false},
      {"key configured is another",
       [this] { serve_release(sign(keys_, package_file_, true)); }, "other",
       std::string(OTHER_KEY_TEXT), false},
      {"tampered trusted comment",
       [this] {
         // The package and its signature are good in this case, so nothing but the check of the
         // trusted comment can refuse it.
         serve_release(with_trusted_comment(sign(keys_, package_file_, false), "vellumark release 9.9.9"));
       },
       "release", std::string(BAD_TRUSTED_COMMENT_TEXT), true},
      {"bad signature",
       [this] {
         serve_release(sign(keys_, package_file_, false));
         std::string tampered = package_;
         // Flips one bit in the word echo: the h at index 12 becomes an i. The length stays the
         // same, so only the signature can give it away.
         tampered[12] ^= 1;
         serve_package(tampered);
       },
       "release", std::string(BAD_SIGNATURE_TEXT), true},
      {"bad legacy signature",
       [this] {
         serve_release(sign(keys_, package_file_, true));
         serve_package(package_ + "#");
       },
       "release", std::string(BAD_SIGNATURE_TEXT), true},
      {"truncated download",
       [this] {
         serve_release(sign(keys_, package_file_, false));
         std::string reply = http_reply(200, {}, package_);
         // Cuts the reply inside the body: the last half of the package is missing, while the
         // headers arrive whole.
         serve_package_reply(reply.substr(0, reply.size() - package_.size() / 2));
       },
       "release", "the update download failed: ", true},
      {"package not found",
       [this] {
         serve_release(sign(keys_, package_file_, false));
         serve_package_reply(http_reply(404, {}, "no such file"));
       },
       "release", "the update download failed: the update host answered HTTP 404", true},
      {"description not valid JSON", [this] { serve_description("{\"version\": \"1.0.9\""); },
       "release", std::string(NOTHING_CHECKED_TEXT), false},
      {"no key configured", [this] { serve_release(sign(keys_, package_file_, false)); }, "none",
       std::string(NO_KEY_TEXT), false},
  };
  // Has a name of its own because the first case writes a pair called "other" into the same
  // folder.
  const KeyPair other_configured = make_keys(root_, "configured");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const std::string key = c.key == "release" ? keys_.setting() : c.key == "other" ? other_configured.setting() : "";
    auto service = updater(key);
    (void)service->check();
    // Counted after the check, so only requests made by the install raise the number. The result
    // of the check is ignored because it fails in the JSON case, where the install must then
    // report that nothing was checked.
    const std::size_t requests_before = server_->requests().size();
    Status installed = service->download_and_install(nullptr);
    ASSERT_FALSE(installed.ok());
    EXPECT_THAT(installed.error().message, StartsWith(c.error));
    EXPECT_EQ(server_->requests().size() > requests_before, c.downloads);
    expect_old_executable_kept();
    // Puts the good package back, so that a tampered, truncated or 404 reply does not carry over
    // into the next case.
    serve_package(package_);
  }
}

// Makes a folder refuse new files for its lifetime: by its mode, or, for root, whom modes do
// not stop, by the file system's immutable flag.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const fs::path& folder) : folder_(folder) {
    fs::permissions(folder_, fs::perms(0555));
    // For an ordinary user the mode is enough. The flag is tried only if a file can still be
    // created.
    if (!accepts_files()) return;
    fd_ = UniqueFd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int flags = 0;
    // The flags are read first because setting them replaces the whole set, not just one bit.
    if (fd_.valid() && ::ioctl(fd_.get(), FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable_ = ::ioctl(fd_.get(), FS_IOC_SETFLAGS, &flags) == 0;
    }
  }
  ~ReadOnlyFolder() {
    if (immutable_) {
      int flags = 0;
      ::ioctl(fd_.get(), FS_IOC_GETFLAGS, &flags);
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd_.get(), FS_IOC_SETFLAGS, &flags);
    }
    // An immutable folder refuses a change of mode, so the flag has to be cleared before this
    // line.
    fs::permissions(folder_, fs::perms(0755));
  }
  // Finds out by creating a file, since the mode bits say nothing about what root may do. The
  // probe is removed again, so the folder's listing stays as it was.
  bool accepts_files() const {
    const fs::path probe = folder_ / "probe";
    UniqueFd made(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (made.valid()) ::unlink(probe.c_str());
    return made.valid();
  }

 private:
  fs::path folder_;
  UniqueFd fd_;
  // True once the flag was set through fd_, which stays open so that the destructor can clear it.
  bool immutable_ = false;
};

TEST_F(UpdaterTest, AnInstallFolderThatCannotBeWrittenIsFoundBeforeTheDownload) {
  serve_release(sign(keys_, package_file_, false));
  auto service = updater(keys_.setting());
  ASSERT_TRUE(service->check().ok());
  // The lambda's end unlocks the folder, which TearDown needs in order to delete it.
  Status installed = [&] {
    ReadOnlyFolder locked(root_ / "install");
    // GTEST_SKIP returns from the enclosing function without a value, which this lambda cannot do,
    // so the wish to skip travels out as an error text.
    if (locked.accepts_files()) return Status(make_error("skip"));
    return service->download_and_install(nullptr);
  }();
  if (!installed.ok() && installed.error().message == "skip") GTEST_SKIP() << "this file system cannot lock a folder";
  ASSERT_FALSE(installed.ok());
  EXPECT_THAT(installed.error().message, StartsWith("the install folder " + (root_ / "install").string()));
  // The package is still unrequested, so the folder was tested before the download and not after
  // it.
  EXPECT_FALSE(package_was_requested());
  expect_old_executable_kept();
}

TEST_F(UpdaterTest, WithNoHostConfiguredNothingIsAsked) {
  auto client = http::create_http_client();
  ASSERT_TRUE(client.ok());
  UpdaterConfig unconfigured = config(keys_.setting());
  // An empty endpoint list means that no update host is configured. Both calls then fail with the
  // same text, and the server, though running, sees no request.
  unconfigured.endpoints.clear();
  Updater service(unconfigured, *client);
  auto found = service.check();
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error().message, NOT_CONFIGURED_TEXT);
  EXPECT_EQ(service.download_and_install(nullptr).error().message, NOT_CONFIGURED_TEXT);
  EXPECT_TRUE(server_->requests().empty());
}

// Turns the responder's callback into a future the test can wait on. A promise takes one value
// only, so a second answer to the same command would throw.
struct Answers final : shell::Responder {
  std::promise<shell::CommandAnswer> answer;
  void respond(shell::CommandAnswer given) override { answer.set_value(std::move(given)); }
};

shell::CommandAnswer call_service(UpdaterService& service, const std::string& command, Json args) {
  // Shared with the call below, which holds its own reference to the responder.
  auto answers = std::make_shared<Answers>();
  auto future = answers->answer.get_future();
  shell::CommandCall call{"plugin:updater|" + command, std::move(args), {}, "main", true, answers};
  service.call(command, call);
  // A missing answer becomes an error answer, so the test fails after 30 seconds instead of
  // hanging.
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    return shell::CommandAnswer::of_error("no answer");
  }
  return future.get();
}

TEST_F(UpdaterTest, TheServiceInstallsOnlyTheReleaseItCheckedAndReportsProgress) {
  serve_release(sign(keys_, package_file_, false));
  struct Emitted {
    std::string label, event;
    Json payload;
  };
  std::mutex mutex;
  std::vector<Emitted> emitted;
  auto service = std::make_shared<UpdaterService>(
      config(keys_.setting()), [&](const std::string& label, const std::string& event, const Json& payload) {
        // Guards the list in case events are emitted on a thread other than the test's.
        std::lock_guard lock(mutex);
        emitted.push_back({label, event, payload});
      });

  shell::CommandAnswer checked = call_service(*service, "check", Json::object());
  ASSERT_EQ(checked.kind, shell::CommandAnswer::Kind::value) << checked.error;
  // An exact comparison: the package's address and its signature are not among the fields the page
  // gets.
  EXPECT_EQ(checked.value, (Json{{"version", "1.0.9"},
                                 {"currentVersion", "1.0.8"},
                                 {"date", "2026-12-16T12:00:00Z"},
                                 {"notes", "Faster packaging"}}));

  // What the page sends back is not trusted: its address and signature go unused.
  Json from_page = checked.value;
  // The server answers this path with 404 and the signature below is no valid one. If the service
  // used either, the install would fail or the path would show among the requests.
  from_page["url"] = server_->url("/elsewhere");
  from_page["signature"] = base64("untrusted comment: x\n");
  shell::CommandAnswer installed =
      call_service(*service, "download_and_install", Json{{"update", from_page}, {"progressEvent", "download-7"}});
  ASSERT_EQ(installed.kind, shell::CommandAnswer::Kind::value) << installed.error;
  EXPECT_EQ(installed.value, nullptr);
  EXPECT_EQ(output_of(executable_), "new\n");
  for (const std::string& request : server_->requests()) EXPECT_THAT(request, ::testing::Not(HasSubstr("/elsewhere")));

  std::lock_guard lock(mutex);
  ASSERT_GE(emitted.size(), 3u);
  // The label comes from the call and the event name from its progressEvent argument.
  for (const Emitted& event : emitted) {
    EXPECT_EQ(event.label, "main");
    EXPECT_EQ(event.event, "download-7");
  }
  // Started carries the full length under data, while Finished below has no data field at all.
  EXPECT_EQ(emitted.front().payload, (Json{{"event", "Started"}, {"data", {{"contentLength", package_.size()}}}}));
  EXPECT_EQ(emitted[1].payload["event"], "Progress");
  EXPECT_EQ(emitted.back().payload, (Json{{"event", "Finished"}}));
}

TEST_F(UpdaterTest, TheServiceRefusesToInstallWithoutAKey) {
  serve_release(sign(keys_, package_file_, false));
  auto service = std::make_shared<UpdaterService>(config(""), nullptr);
  // Looking for an update works without a key; only the install requires one.
  ASSERT_EQ(call_service(*service, "check", Json::object()).kind, shell::CommandAnswer::Kind::value);
  shell::CommandAnswer installed = call_service(*service, "download_and_install", Json::object());
  ASSERT_EQ(installed.kind, shell::CommandAnswer::Kind::error);
  EXPECT_EQ(installed.error, "no update key configured");
  expect_old_executable_kept();
}

}  // namespace
}  // namespace vellumark::updater
