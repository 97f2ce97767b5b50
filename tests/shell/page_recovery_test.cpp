// A window's page across the death of its web process: the reload limit, and the outcomes of
// the calls a dead page left in flight, kept for the page loaded after it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/shell/page_recovery.hpp"
#include "tests/commands/fake_responder.hpp"

namespace {

using namespace vellumark::shell;
using vellumark::Json;
using vellumark::testing::FakeResponder;
using Clock = PageDeaths::Clock;
using std::chrono::seconds;

// Covers the two things that carry a window over the death of its page. PageDeaths is told the
// time of each death and answers reload or stop, so the tests pass invented times and never sleep.
// PageLedger wraps the responders of certain commands: a call is tracked, page_died marks those
// still open, their outcome is recorded when it comes, and take hands the records and notes to the
// next page. The order of track, page_died and the answer decides what is kept.
TEST(PageDeaths, AFewDeathsAreReloadedAndTheNextOneWithinTheWindowStops) {
  PageDeaths deaths;
  const Clock::time_point start{};
  for (std::size_t i = 0; i < RELOADS_WITHIN_WINDOW; ++i) {
    EXPECT_EQ(deaths.died(start + seconds(i)), AfterDeath::reload) << "death " << i + 1;
  }
  // All the earlier deaths still count at this moment, so DEATH_WINDOW has to stay longer than
  // RELOADS_WITHIN_WINDOW seconds.
  EXPECT_EQ(deaths.died(start + seconds(RELOADS_WITHIN_WINDOW)), AfterDeath::stop);
}

TEST(PageDeaths, TwentyDeathsInTwentySecondsStopAfterTheFewReloads) {
  PageDeaths deaths;
  std::size_t reloads = 0;
  int death = 0;
  // The number serves as both the count and the second of the death. The loop ends at the first
  // stop, or at 20 if none came, which the check below tells apart.
  while (death < 20 && deaths.died(Clock::time_point{} + seconds(death)) == AfterDeath::reload) {
    ++reloads;
    ++death;
  }
  EXPECT_LT(death, 20) << "the page was loaded again after every death";
  EXPECT_EQ(reloads, RELOADS_WITHIN_WINDOW);
}

TEST(PageDeaths, DeathsFartherApartThanTheWindowReloadForEver) {
  PageDeaths deaths;
  // Fifty is far beyond the limit, which the test above holds under twenty, so old deaths must
  // drop out of the count.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(deaths.died(Clock::time_point{} + DEATH_WINDOW * i), AfterDeath::reload) << "death " << i + 1;
  }
}

TEST(PageDeaths, AskingForThePageAgainStartsTheCountAfresh) {
  PageDeaths deaths;
  Clock::time_point at{};
  // One death more than is allowed, all at the same instant, so the limit is certainly passed
  // before forget() clears it.
  for (std::size_t i = 0; i <= RELOADS_WITHIN_WINDOW; ++i) deaths.died(at);
  deaths.forget();
  EXPECT_EQ(deaths.died(at), AfterDeath::reload);
}

// The commands whose calls the ledger watches; track leaves any other name alone.
const std::set<std::string, std::less<>> KEPT{"package_pack", "decompress_zip_file"};

// Asks as a newly loaded page would. Taking empties the ledger of finished calls and notes, so a
// second call in the same test sees what is left. If no value arrives the result is a text and not
// an object, which the callers' checks do not match.
Json take_now(PageLedger& ledger, bool wait = false) {
  auto responder = std::make_shared<FakeResponder>();
  ledger.take(wait, responder);
  auto answer = responder->wait();
  return answer && answer->kind == CommandAnswer::Kind::value ? answer->value : Json("no answer");
}

TEST(PageLedger, AnAnswerTheLivingPageHeardIsNotKept) {
  auto ledger = std::make_shared<PageLedger>(KEPT);
  auto page = std::make_shared<FakeResponder>();
  // track returns a responder that stands before the page's own. The page is alive when it
  // resolves, so the answer passes through and leaves no record.
  ledger->track("package_pack", Json{{"finalFilePath", "/d/p.zip"}}, page)->resolve(true);
  ASSERT_EQ(page->count(), 1u);
  const Json left = take_now(*ledger);
  EXPECT_EQ(left["reloadedAfterDeath"], false);
  EXPECT_TRUE(left["calls"].empty());
}

TEST(PageLedger, ACallLeftByADeadPageIsKeptWithItsAnswerAndHandedOverOnce) {
  auto ledger = std::make_shared<PageLedger>(KEPT);
  auto page = std::make_shared<FakeResponder>();
  const Json args{{"path", "/p/out/"}, {"finalFilePath", "/d/p.zip"}};
  auto watched = ledger->track("package_pack", args, page);
  // Has to come between track and resolve: the call is open at this moment, and that is what makes
  // its answer worth keeping.
  ledger->page_died();
  watched->resolve(true);
  EXPECT_EQ(page->count(), 1u) << "the answer still goes the way it was going";
  const Json left = take_now(*ledger);
  EXPECT_EQ(left["reloadedAfterDeath"], true);
  ASSERT_EQ(left["calls"].size(), 1u);
  // The arguments are kept beside the answer, so the next page can tell which call it belongs to.
  EXPECT_EQ(left["calls"][0], (Json{{"name", "package_pack"}, {"args", args}, {"answer", true}}));
  const Json again = take_now(*ledger);
  EXPECT_EQ(again["reloadedAfterDeath"], false);
  EXPECT_TRUE(again["calls"].empty());
}

TEST(PageLedger, AFailedCallIsKeptWithItsError) {
  auto ledger = std::make_shared<PageLedger>(KEPT);
  auto watched = ledger->track("package_pack", Json::object(), std::make_shared<FakeResponder>());
  ledger->page_died();
  watched->reject("cannot write the archive /gone/p.zip: No such file or directory");
  const Json left = take_now(*ledger);
  ASSERT_EQ(left["calls"].size(), 1u);
  EXPECT_EQ(left["calls"][0]["error"], "cannot write the archive /gone/p.zip: No such file or directory");
  // A record carries either an answer or an error, never both.
  EXPECT_FALSE(left["calls"][0].contains("answer"));
}

TEST(PageLedger, ACallStillRunningIsToldSoAndAWaitingAskIsAnsweredWhenItEnds) {
  auto ledger = std::make_shared<PageLedger>(KEPT);
  auto watched = ledger->track("decompress_zip_file", Json{{"filePath", "/d/a.mcpack"}}, std::make_shared<FakeResponder>());
  ledger->page_died();
  // Handing over a call that is still running does not use it up: it is told as running now and
  // comes again below with its answer.
  const Json now = take_now(*ledger);
  ASSERT_EQ(now["calls"].size(), 1u);
  EXPECT_EQ(now["calls"][0]["running"], true);

  auto waiting = std::make_shared<FakeResponder>();
  ledger->take(true, waiting);
  EXPECT_EQ(waiting->count(), 0u) << "answered before the call ended";
  // Ends the call from another thread, and that thread's resolve is what releases the waiting ask.
  std::thread worker([&] { watched->resolve(true); });
  worker.join();
  auto answer = waiting->wait();
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->value["calls"].size(), 1u);
  EXPECT_EQ(answer->value["calls"][0]["answer"], true);
  EXPECT_FALSE(answer->value["calls"][0].contains("running"));
}

TEST(PageLedger, AWaitingAskWithNothingRunningIsAnsweredAtOnce) {
  auto ledger = std::make_shared<PageLedger>(KEPT);
  EXPECT_TRUE(take_now(*ledger, true)["calls"].empty());
}

TEST(PageLedger, OnlyTheKeptCommandsAreWatched) {
  auto ledger = std::make_shared<PageLedger>(KEPT);
  auto page = std::make_shared<FakeResponder>();
  // An unwatched command gets back the very same responder, with no wrapper around it.
  EXPECT_EQ(ledger->track("plugin:fs|write_file", Json::object(), page), page);
  ledger->page_died();
  EXPECT_TRUE(take_now(*ledger)["calls"].empty());
}

TEST(PageLedger, ACallDroppedWithoutAnAnswerIsKeptAsEndedWithout) {
  auto ledger = std::make_shared<PageLedger>(KEPT);
  {
    // Goes out of scope after page_died with no answer given; the drop itself ends the call and is
    // recorded as an error.
    auto watched = ledger->track("package_pack", Json::object(), std::make_shared<FakeResponder>());
    ledger->page_died();
  }
  const Json left = take_now(*ledger);
  ASSERT_EQ(left["calls"].size(), 1u);
  EXPECT_EQ(left["calls"][0]["error"], "the command ended without an answer");
}

TEST(PageLedger, NotesAreKeptByKeyRemovedByNullAndHandedOverOnce) {
  auto ledger = std::make_shared<PageLedger>(KEPT);
  ledger->set_note("packaging", Json{{"output", "/d/a.zip"}});
  ledger->set_note("packaging", Json{{"output", "/d/b.zip"}});
  ledger->set_note("import", Json{{"file", "x.mcpack"}});
  ledger->set_note("import", nullptr);
  // No page died here: notes are handed over regardless. The second packaging note replaced the
  // first, and null took the import note away.
  const Json left = take_now(*ledger);
  EXPECT_EQ(left["notes"], (Json{{"packaging", {{"output", "/d/b.zip"}}}}));
  EXPECT_TRUE(take_now(*ledger)["notes"].empty());
}

}  // namespace
