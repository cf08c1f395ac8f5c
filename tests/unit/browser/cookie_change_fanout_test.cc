// The cookie-change fan-out's pass rules and its rebind delays.
#include "browser/net/cookie_change_fanout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace brivanel {
namespace {

namespace base = platform::base;

// Pins down who is called when the subscriber list changes in the middle of a Notify pass, and how
// the rebind delay grows. Each subscriber adds its own mark and the cookie's name to one shared
// string, so a trace such as 1a3a4a shows both who ran and in which order. Cancelling goes through
// the subscription objects that Add returns, and the tests keep these in locals the callbacks can
// reach.
CookieChange ChangeNamed(const std::string& name) {
  CookieChange change;
  change.cookie.name = name;
  return change;
}

TEST(CookieChangeSubscriberListTest, OrderAndCancellationDuringAPass) {
  CookieChangeSubscriberList list;
  std::string calls;
  // Declared empty before the first subscriber is added, because that callback needs its address;
  // it is filled in before the first Notify.
  CookieChangeSubscription second;
  auto first = list.Add(base::BindRepeating(
      [](std::string* calls, CookieChangeSubscription* second, const CookieChange& change) {
        *calls += "1" + change.cookie.name;
        // Cancels the one after it: not called in this pass.
        second->Cancel();
      },
      &calls, &second));
  second = list.Add(base::BindRepeating(
      [](std::string* calls, const CookieChange& change) { *calls += "2" + change.cookie.name; },
      &calls));
  CookieChangeSubscription third;
  third = list.Add(base::BindRepeating(
      [](std::string* calls, CookieChangeSubscription* self, const CookieChange& change) {
        *calls += "3" + change.cookie.name;
        // Cancels itself: the ones after it still run.
        self->Cancel();
      },
      &calls, &third));
  auto fourth = list.Add(base::BindRepeating(
      [](std::string* calls, const CookieChange& change) { *calls += "4" + change.cookie.name; },
      &calls));
  // The first cancels the second before its turn, the third runs and then cancels itself, and the
  // fourth is still reached: 1a, 3a, 4a.
  list.Notify(ChangeNamed("a"));
  EXPECT_EQ(calls, "1a3a4a");
  // Cancelled entries left once the pass ended.
  EXPECT_EQ(list.size(), 2u);
  // The first callback cancels the second again here, so repeating a cancel must have no effect.
  list.Notify(ChangeNamed("b"));
  EXPECT_EQ(calls, "1a3a4a1b4b");
}

TEST(CookieChangeSubscriberListTest, AddedDuringAPassStartsWithTheNextChange) {
  CookieChangeSubscriberList list;
  std::vector<CookieChangeSubscription> added;
  std::string calls;
  auto adder = list.Add(base::BindRepeating(
      [](CookieChangeSubscriberList* list, std::vector<CookieChangeSubscription>* added,
         std::string* calls, const CookieChange& change) {
        *calls += "A" + change.cookie.name;
        // Adds one subscriber only; without this check the second change would add another.
        if (added->empty())
          added->push_back(list->Add(base::BindRepeating(
              [](std::string* calls, const CookieChange& change) {
                *calls += "N" + change.cookie.name;
              },
              calls)));
      },
      &list, &added, &calls));
  // The new entry joins the list while change 1 is being handed out but is not called for it.
  // Change 2 reaches both in order of adding, giving A2 and then N2.
  list.Notify(ChangeNamed("1"));
  list.Notify(ChangeNamed("2"));
  EXPECT_EQ(calls, "A1A2N2");
}

TEST(CookieChangeSubscriberListTest, NoSubscriberAndOutlivedSubscriptions) {
  CookieChangeSubscription outlived;
  {
    CookieChangeSubscriberList list;
    list.Notify(ChangeNamed("dropped"));
    // The subscription is moved to the outer scope, so it is still held when the list is destroyed
    // at the closing brace.
    outlived = list.Add(base::BindRepeating([](const CookieChange&) {}));
    EXPECT_EQ(list.size(), 1u);
  }
  // The list is gone: cancelling is harmless.
  outlived.Cancel();
}

TEST(RebindBackoffTest, DoublesFromFiftyMillisecondsToFiveSeconds) {
  RebindBackoff backoff;
  std::vector<int64_t> delays;
  // Ten calls go past the limit: doubling gives 3200 on the seventh, and the eighth would be 6400
  // but is held at 5000, as are those after it.
  for (int i = 0; i < 10; ++i) delays.push_back(backoff.Next().InMilliseconds());
  EXPECT_EQ(delays, (std::vector<int64_t>{50, 100, 200, 400, 800, 1600, 3200, 5000, 5000, 5000}));
  backoff.Reset();
  EXPECT_EQ(backoff.Next().InMilliseconds(), 50);
}

}  // namespace
}  // namespace brivanel
