/*
 * Exercises walking an ObserverList while its observers change it. Recorders append their names to
 * a shared log and then run an optional action that adds, removes, clears, notifies again or
 * destroys the list. The order of names in the log shows who was reached and when. Observers
 * belong to the tests, not to the list.
 */
#include "platform/base/observer_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::base {
namespace {

class Observer {
 public:
  virtual void OnEvent() = 0;

 protected:
  // Protected, so nobody can delete an observer through this interface.
  virtual ~Observer() = default;
};

// Records its notifications into a shared log and then does `action`.
class Recorder : public Observer {
 public:
  Recorder(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  // Counting and logging come before the action, so an action sees calls == 1 on the first
  // notification and can use that to act only once. Nested notifications therefore log in the
  // order they start.
  void OnEvent() override {
    ++calls;
    log_->push_back(name_);
    if (action) action();
  }
  std::function<void()> action;
  int calls = 0;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

using List = ObserverList<Observer>;

void Notify(List& list) {
  for (Observer& o : list) o.OnEvent();
}

TEST(ObserverListTest, AddRemoveHas) {
  std::vector<std::string> log;
  Recorder a("a", &log), b("b", &log);
  List list;
  EXPECT_TRUE(list.empty());
  list.AddObserver(&a);
  list.AddObserver(&b);
  EXPECT_TRUE(list.HasObserver(&a));
  Notify(list);
  list.RemoveObserver(&a);
  list.RemoveObserver(&a);  // removing twice is harmless
  EXPECT_FALSE(list.HasObserver(&a));
  Notify(list);
  EXPECT_EQ((std::vector<std::string>{"a", "b", "b"}), log);
  list.RemoveObserver(&b);
  EXPECT_TRUE(list.empty());
}

// Each case: observers a, b, c in that order; one of them changes the list
// while being notified. Two passes are logged.
TEST(ObserverListTest, MutationDuringNotification) {
  struct Case {
    const char* what;
    // The inner lambdas capture reference parameters by reference, which reach the recorders and
    // the list of the loop body, so they stay valid after arrange returns.
    std::function<void(List&, Recorder& a, Recorder& b, Recorder& c, Recorder& d)> arrange;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a removes itself",
       [](List& l, Recorder& a, Recorder&, Recorder&, Recorder&) {
         a.action = [&] { l.RemoveObserver(&a); };
       },
       {"a", "b", "c", "b", "c"}},
      {"a removes c, which is not notified any more",
       [](List& l, Recorder& a, Recorder&, Recorder& c, Recorder&) {
         a.action = [&] { l.RemoveObserver(&c); };
       },
       {"a", "b", "a", "b"}},
      {"b adds d, notified from the next pass on",
       [](List& l, Recorder&, Recorder& b, Recorder&, Recorder& d) {
         b.action = [&] {
           // The second pass runs this action again, and the check keeps d from being added twice.
           if (!l.HasObserver(&d)) l.AddObserver(&d);
         };
       },
       {"a", "b", "c", "a", "b", "c", "d"}},
      {"c removes and re-adds a, which moves to the end",
       [](List& l, Recorder& a, Recorder&, Recorder& c, Recorder&) {
         c.action = [&] {
           if (c.calls > 1) return;
           l.RemoveObserver(&a);
           l.AddObserver(&a);
         };
       },
       {"a", "b", "c", "b", "c", "a"}},
      {"b clears the list",
       [](List& l, Recorder&, Recorder& b, Recorder&, Recorder&) {
         b.action = [&] { l.Clear(); };
       },
       {"a", "b"}},
      {"a notifies again inside its notification, and c leaves in the nested pass",
       [](List& l, Recorder& a, Recorder&, Recorder& c, Recorder&) {
         // The first call of a starts the nested pass, which logs a, b, c; the guard stops a from
         // recursing further. c then leaves, so the outer pass goes on with b alone. The second
         // pass logs a, b.
         a.action = [&] {
           if (a.calls > 1) return;
           c.action = [&] { l.RemoveObserver(&c); };
           Notify(l);
         };
       },
       {"a", "a", "b", "c", "b", "a", "b"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    std::vector<std::string> log;
    Recorder a("a", &log), b("b", &log), c("c", &log), d("d", &log);
    // Declared after the recorders, so the list is destroyed before the observers it points to.
    List list;
    list.AddObserver(&a);
    list.AddObserver(&b);
    list.AddObserver(&c);
    test.arrange(list, a, b, c, d);
    Notify(list);
    Notify(list);
    EXPECT_EQ(test.expected, log);
  }
}

TEST(ObserverListTest, ObserverMayDestroyTheList) {
  std::vector<std::string> log;
  Recorder a("a", &log), b("b", &log);
  auto list = std::make_unique<List>();
  list->AddObserver(&a);
  list->AddObserver(&b);
  // The list dies while the loop still holds an iterator into it, and b, though registered, must
  // not be reached.
  a.action = [&] { list.reset(); };
  for (Observer& o : *list) o.OnEvent();  // the walk ends; no use after free
  EXPECT_EQ(std::vector<std::string>{"a"}, log);
}

TEST(ObserverListDeathTest, CheckEmptyCatchesForgottenObservers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::string> log;
  Recorder a("a", &log);
  using CheckedList = ObserverList<Observer, true>;
  // The alias is needed because the comma in the template arguments would split the macro's
  // argument. The list is destroyed inside the statement, with a still registered, so the child
  // process dies there.
  EXPECT_DEATH(
      {
        CheckedList list;
        list.AddObserver(&a);
      },
      "observers still registered");
  CheckedList list;
  list.AddObserver(&a);
  list.RemoveObserver(&a);  // and this one ends cleanly
}

}  // namespace
}  // namespace platform::base
