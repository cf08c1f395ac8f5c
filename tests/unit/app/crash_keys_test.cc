/*
 * Checks the crash key store through two views of it. Collect returns the values held now, while
 * IsAnnotation looks for a name among the registered annotations; a cleared key leaves the first
 * but stays in the second. Registrations outlast the test that made them, so the tests use key
 * names of their own. The last tests cover the process type and platform keys and the stored
 * process arguments.
 */
#include "common/crash_keys.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/fuses.h"
#include "common/bindings/names.h"
#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/base/environment.h"
#include "platform/content/crash_reporter.h"
#include "platform/content/names.h"

namespace brivanel {
namespace {

std::map<std::string, std::string> Collect() {
  std::map<std::string, std::string> values;
  CollectCrashKeyValues(&values);
  return values;
}

// Walks the linked list of annotations, which also holds those without a value at the moment.
bool IsAnnotation(std::string_view name) {
  for (auto* a = platform::content::CrashAnnotation::First(); a; a = a->next()) {
    if (name == a->name()) return true;
  }
  return false;
}

TEST(CrashKeysTest, NamesShorterThanTheLimitAreRegisteredLongerOnesRefused) {
  // The limit itself is already too long: a name one character below it is kept, and a name of
  // exactly that length leaves neither a value nor an annotation.
  std::string fits(kCrashKeyNameLimit - 1, 'a');
  std::string too_long(kCrashKeyNameLimit, 'b');
  SetCrashKeyValue(fits, "kept");
  SetCrashKeyValue(too_long, "refused");
  std::map<std::string, std::string> values = Collect();
  EXPECT_EQ(values[fits], "kept");
  EXPECT_EQ(values.count(too_long), 0u);
  EXPECT_FALSE(IsAnnotation(too_long));
  EXPECT_NE(FormatCrashKeyNameWarning(too_long).find(too_long), std::string::npos);
  EXPECT_NE(FormatCrashKeyNameWarning(too_long).find(std::to_string(kCrashKeyNameLimit)),
            std::string::npos);
}

TEST(CrashKeysTest, ValuesAreReplacedClearedAndCollectedWithoutOverwriting) {
  SetCrashKeyValue("replaced", "first");
  SetCrashKeyValue("replaced", "second");
  EXPECT_EQ(Collect()["replaced"], "second");

  // Clearing drops the value but keeps the annotation registered for reuse. Clearing an unknown
  // name, as below, must not register it.
  ClearCrashKey("replaced");
  EXPECT_EQ(Collect().count("replaced"), 0u);
  EXPECT_TRUE(IsAnnotation("replaced"));
  ClearCrashKey("never-registered");
  EXPECT_FALSE(IsAnnotation("never-registered"));

  SetCrashKeyValue("collected", "value");
  // The collector only fills gaps: an entry the caller already has wins over the key's value.
  std::map<std::string, std::string> values = {{"collected", "already there"}};
  CollectCrashKeyValues(&values);
  EXPECT_EQ(values["collected"], "already there");
}

TEST(CrashKeysTest, LongValuesAreCutOnACharacterBoundary) {
  SetCrashKeyValue("long", std::string(30000, 'x'));
  EXPECT_EQ(Collect()["long"], std::string(kCrashKeyValueCapacity, 'x'));

  // A two-byte character that would straddle the limit is left out whole.
  std::string value(kCrashKeyValueCapacity - 1, 'y');
  // The two bytes of this character would fall on the last place within the capacity and the first
  // beyond it, so the value ends one byte short of full and "tail" is lost too.
  value += "\xC3\xA9tail";
  SetCrashKeyValue("utf8", value);
  EXPECT_EQ(Collect()["utf8"], std::string(kCrashKeyValueCapacity - 1, 'y'));

  // The last character takes three bytes after "ab". A limit of 4 would split it, so only "ab" is
  // left; a limit of 5 holds it exactly.
  EXPECT_EQ(TruncateUTF8("ab\xE2\x82\xAC", 4), "ab");
  EXPECT_EQ(TruncateUTF8("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
  EXPECT_EQ(TruncateUTF8("abc", 2), "ab");
}

TEST(CrashKeysTest, KeysMaySetFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // Eight threads set the same 50 names, and clear every seventh, so that first registrations
  // collide.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) {
        SetCrashKeyValue("thread-" + std::to_string(i), "from " + std::to_string(t));
        if (i % 7 == 0) ClearCrashKey("thread-" + std::to_string(i));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The final values depend on thread timing, so only registrations are counted. They must number
  // 50, not 400: one annotation per name whichever thread came first, with cleared names still
  // counted.
  int registered = 0;
  for (auto* a = platform::content::CrashAnnotation::First(); a; a = a->next()) {
    registered += std::string_view(a->name()).starts_with("thread-");
  }
  EXPECT_EQ(registered, 50);
}

TEST(CrashKeysTest, ProcessTypeKeyNamesTheProcessKind) {
  namespace content = platform::content;
  std::string type_switch = "--" + std::string(content::kProcessTypeSwitch) + "=";
  // An empty process type counts as the browser, just like a missing switch. The 20-letter type
  // comes back as its first 16 letters. In the last row the environment variable beats the
  // renderer switch, but only where the build allows running as node.
  struct Case {
    std::vector<std::string> argv;
    bool run_as_node_variable;
    std::string expected;
  } cases[] = {
      {{"brivanel"}, false, std::string(kBrowserProcessTypeName)},
      {{"brivanel", type_switch}, false, std::string(kBrowserProcessTypeName)},
      {{"brivanel", type_switch + "renderer"}, false, "renderer"},
      {{"brivanel", type_switch + "abcdefghijklmnopqrst"}, false, "abcdefghijklmnop"},
      {{"brivanel", type_switch + "renderer"}, true,
       std::string(IsRunAsNodeEnabled() ? kRunAsNodeProcessTypeName : "renderer")},
  };
  for (const Case& c : cases) {
    // The variable is set to an empty string, so its presence alone has to count; nullopt stands
    // for no variable.
    platform::base::ScopedEnvVarOverride variable(
        kRunAsNodeEnvVar,
        c.run_as_node_variable ? std::optional<std::string_view>("") : std::nullopt);
    SetProcessTypeCrashKey(platform::base::CommandLine(c.argv));
    EXPECT_EQ(GetProcessTypeCrashKeyValue(), c.expected) << c.argv.back();
  }
  SetPlatformCrashKey();
  EXPECT_EQ(GetPlatformCrashKeyValue(), kPlatformCrashKeyValue);
  EXPECT_TRUE(IsAnnotation(kProcessTypeCrashKey));
  EXPECT_TRUE(IsAnnotation(kPlatformCrashKey));
}

TEST(CrashKeysTest, StoredArgumentsAreReplacedAsAWhole) {
  const char* first[] = {"a", "b", "c"};
  StoreProcessArguments(3, first);
  // Shorter than the first list on purpose: overwriting entry by entry would leave "b" and "c"
  // behind.
  const char* second[] = {"x"};
  StoreProcessArguments(1, second);
  EXPECT_EQ(GetStoredProcessArguments(), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace brivanel
