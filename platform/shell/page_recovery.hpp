// What a window keeps for its page across the death of the page's web process: how often the
// page died lately (a page that dies on every load is not loaded again for ever), the calls the
// dead page left in flight with what they answered once nobody was there to hear it, and the
// notes the page kept of its own work. The next page of the window takes them and says what
// became of that work.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/base/json.hpp"
#include "platform/shell/command_call.hpp"

namespace vellumark::shell {

// A page whose web process dies more often than this within DEATH_WINDOW is not loaded again by
// itself: the window says so and waits for the creator.
inline constexpr std::size_t RELOADS_WITHIN_WINDOW = 3;
inline constexpr std::chrono::seconds DEATH_WINDOW{60};

enum class AfterDeath { reload, stop };

// The recent deaths of one window's page. Main thread only.
class PageDeaths {
 public:
  using Clock = std::chrono::steady_clock;
  AfterDeath died(Clock::time_point at);
  // The creator asked for the page again: the count starts afresh.
  void forget() { deaths_.clear(); }
  std::size_t recent() const { return deaths_.size(); }

 private:
  std::deque<Clock::time_point> deaths_;
};

// The page's side of one window: its calls of the kept commands while they run, and what the
// dead page left. Answers come from any thread, so every member is behind one lock.
class PageLedger : public std::enable_shared_from_this<PageLedger> {
 public:
  // `kept_commands`: the application commands whose outcome a later page may need (a packaging
  // run, an unpack); any other call is not watched.
  explicit PageLedger(std::set<std::string, std::less<>> kept_commands);

  // The responder to give a call of this window's page: a kept command's is watched, any other
  // is handed back as it came.
  std::shared_ptr<Responder> track(const std::string& name, const Json& args, std::shared_ptr<Responder> responder);

  // The page's web process died: the calls it left in flight have nobody to answer any more.
  void page_died();

  // Keeps a note of the page's own work under `key`; a null note removes it.
  void set_note(const std::string& key, Json note);

  // What the earlier page left, for the page asking now:
  //   {"reloadedAfterDeath": bool, "notes": {key: note}, "calls": [{"name", "args", and
  //   "answer": value | "error": text | "running": true}]}
  // Everything but the calls still running is handed over once. With `wait`, `responder` is
  // answered once no call of a dead page runs any more; else at once.
  void take(bool wait, std::shared_ptr<Responder> responder);

 private:
  struct Call {
    std::string name;
    Json args;
    bool orphaned = false;
  };
  struct Ended {
    std::string name;
    Json args;
    CommandAnswer answer;
  };
  friend class WatchedResponder;
  void answered(std::uint64_t id, const CommandAnswer& answer);
  // Under the lock.
  bool orphans_running() const;
  Json hand_over();

  const std::set<std::string, std::less<>> kept_;
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Call> running_;
  std::vector<Ended> ended_;
  Json notes_ = Json::object();
  bool died_ = false;
  std::vector<std::shared_ptr<Responder>> waiting_;
};

}  // namespace vellumark::shell
