// The reload limit of a window's page and the ledger of what a dead page left.
#include "platform/shell/page_recovery.hpp"

#include <atomic>
#include <utility>

namespace vellumark::shell {

AfterDeath PageDeaths::died(Clock::time_point at) {
  while (!deaths_.empty() && at - deaths_.front() >= DEATH_WINDOW) deaths_.pop_front();
  deaths_.push_back(at);
  return deaths_.size() > RELOADS_WITHIN_WINDOW ? AfterDeath::stop : AfterDeath::reload;
}

// Notes the answer of a watched call in its ledger, then hands it on; dropped unanswered, it
// notes that the call ended without one (the responder it wraps then rejects the call).
class WatchedResponder final : public Responder {
 public:
  WatchedResponder(std::weak_ptr<PageLedger> ledger, std::uint64_t id, std::shared_ptr<Responder> inner)
      : ledger_(std::move(ledger)), id_(id), inner_(std::move(inner)) {}
  ~WatchedResponder() override {
    if (answered_.exchange(true)) return;
    try {
      if (auto ledger = ledger_.lock()) ledger->answered(id_, CommandAnswer::of_error("the command ended without an answer"));
    } catch (...) {
    }
  }
  WatchedResponder(const WatchedResponder&) = delete;
  WatchedResponder& operator=(const WatchedResponder&) = delete;

  void respond(CommandAnswer answer) override {
    if (answered_.exchange(true)) return;
    if (auto ledger = ledger_.lock()) ledger->answered(id_, answer);
    inner_->respond(std::move(answer));
  }

 private:
  std::weak_ptr<PageLedger> ledger_;
  std::uint64_t id_;
  std::shared_ptr<Responder> inner_;
  std::atomic<bool> answered_{false};
};

PageLedger::PageLedger(std::set<std::string, std::less<>> kept_commands) : kept_(std::move(kept_commands)) {}

std::shared_ptr<Responder> PageLedger::track(const std::string& name, const Json& args,
                                             std::shared_ptr<Responder> responder) {
  if (kept_.count(name) == 0) return responder;
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    running_.emplace(id, Call{name, args, false});
  }
  return std::make_shared<WatchedResponder>(weak_from_this(), id, std::move(responder));
}

void PageLedger::page_died() {
  std::lock_guard lock(mutex_);
  died_ = true;
  for (auto& [id, call] : running_) call.orphaned = true;
}

void PageLedger::set_note(const std::string& key, Json note) {
  std::lock_guard lock(mutex_);
  if (note.is_null()) {
    notes_.erase(key);
  } else {
    notes_[key] = std::move(note);
  }
}

void PageLedger::answered(std::uint64_t id, const CommandAnswer& answer) {
  std::vector<std::shared_ptr<Responder>> ready;
  Json handed;
  {
    std::lock_guard lock(mutex_);
    auto found = running_.find(id);
    if (found == running_.end()) return;
    // A page that is there hears the answer itself; only a dead page's call is kept.
    if (found->second.orphaned) ended_.push_back(Ended{std::move(found->second.name), std::move(found->second.args), answer});
    running_.erase(found);
    if (waiting_.empty() || orphans_running()) return;
    ready = std::move(waiting_);
    waiting_.clear();
    handed = hand_over();
  }
  // Answered outside the lock: a responder may hop threads or call back into the ledger.
  for (const auto& responder : ready) responder->resolve(handed);
}

void PageLedger::take(bool wait, std::shared_ptr<Responder> responder) {
  Json handed;
  {
    std::lock_guard lock(mutex_);
    if (wait && orphans_running()) {
      waiting_.push_back(std::move(responder));
      return;
    }
    handed = hand_over();
  }
  responder->resolve(std::move(handed));
}

bool PageLedger::orphans_running() const {
  for (const auto& [id, call] : running_) {
    if (call.orphaned) return true;
  }
  return false;
}

Json PageLedger::hand_over() {
  Json calls = Json::array();
  for (Ended& ended : ended_) {
    Json entry{{"name", std::move(ended.name)}, {"args", std::move(ended.args)}};
    if (ended.answer.kind == CommandAnswer::Kind::error) {
      entry["error"] = std::move(ended.answer.error);
    } else {
      // No kept command answers bytes; one that did would be told as answered without a value.
      entry["answer"] = ended.answer.kind == CommandAnswer::Kind::value ? std::move(ended.answer.value) : Json(nullptr);
    }
    calls.push_back(std::move(entry));
  }
  ended_.clear();
  for (const auto& [id, call] : running_) {
    if (call.orphaned) calls.push_back(Json{{"name", call.name}, {"args", call.args}, {"running", true}});
  }
  Json handed{{"reloadedAfterDeath", died_}, {"notes", std::move(notes_)}, {"calls", std::move(calls)}};
  notes_ = Json::object();
  died_ = false;
  return handed;
}

}  // namespace vellumark::shell
