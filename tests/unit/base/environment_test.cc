/*
 * Checks the environment functions against the real environment of the test process, mostly
 * through one variable that the fixture clears before a test and puts back afterwards. That outer
 * override and those made inside a test nest, so an inner one has to end before the one around it
 * for the earlier state to return. The threaded test gives each thread a name of its own instead.
 */
#include "platform/base/environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/strings.h"

namespace platform::base {
namespace {

constexpr std::string_view kName = "BRIVANEL_ENVIRONMENT_TEST_VAR";

class EnvironmentTest : public ::testing::Test {
 protected:
  // With no value the override unsets the variable, so a test starts without it even if the caller
  // exported it. TearDown also runs when an ASSERT ends the body early.
  void SetUp() override { saved_.emplace(kName, std::nullopt); }
  void TearDown() override { saved_.reset(); }
  std::optional<ScopedEnvVarOverride> saved_;
};

TEST_F(EnvironmentTest, SetsReadsAndUnsets) {
  EXPECT_FALSE(HasEnvVar(kName));
  EXPECT_EQ(GetEnvVar(kName), std::nullopt);

  ASSERT_TRUE(SetEnvVar(kName, "a=b c"));
  EXPECT_EQ(GetEnvVar(kName), "a=b c");
  EXPECT_EQ(GetEnvironmentSnapshot().at(std::string(kName)), "a=b c");

  // Set to empty is still set.
  ASSERT_TRUE(SetEnvVar(kName, ""));
  EXPECT_TRUE(HasEnvVar(kName));
  EXPECT_EQ(GetEnvVar(kName), "");

  EXPECT_TRUE(UnsetEnvVar(kName));
  EXPECT_FALSE(HasEnvVar(kName));
  EXPECT_TRUE(UnsetEnvVar(kName));
  EXPECT_EQ(GetEnvironmentSnapshot().count(std::string(kName)), 0u);
}

TEST_F(EnvironmentTest, RejectsInvalidNamesAndValues) {
  // The length 3 keeps the NUL inside the view; without it the literal would end there and pass
  // the valid name "A".
  for (std::string_view name : {std::string_view(""), std::string_view("A=B"),
                                std::string_view("A\0B", 3)}) {
    SCOPED_TRACE(std::string(name));
    EXPECT_FALSE(SetEnvVar(name, "x"));
    EXPECT_FALSE(UnsetEnvVar(name));
    EXPECT_EQ(GetEnvVar(name), std::nullopt);
  }
  // "A=B" must not have set A to "B=x".
  EXPECT_FALSE(HasEnvVar("A"));
  EXPECT_FALSE(SetEnvVar(kName, std::string_view("x\0y", 3)));
  EXPECT_FALSE(HasEnvVar(kName));
}

TEST_F(EnvironmentTest, ScopedOverrideRestoresPreviousState) {
  {
    ScopedEnvVarOverride set(kName, "inner");
    EXPECT_EQ(set.old_value(), std::nullopt);
    EXPECT_EQ(GetEnvVar(kName), "inner");
  }
  EXPECT_FALSE(HasEnvVar(kName));

  ASSERT_TRUE(SetEnvVar(kName, "outer"));
  {
    ScopedEnvVarOverride unset(kName, std::nullopt);
    EXPECT_FALSE(HasEnvVar(kName));
    {
      // This one saves "absent", not "outer", so its end leaves the variable unset and only the
      // enclosing scope brings "outer" back.
      ScopedEnvVarOverride nested(kName, "nested");
      EXPECT_EQ(GetEnvVar(kName), "nested");
    }
    EXPECT_FALSE(HasEnvVar(kName));
  }
  EXPECT_EQ(GetEnvVar(kName), "outer");
}

TEST_F(EnvironmentTest, ConcurrentChangesAndReadsAreSafe) {
  // Adding a variable reallocates the table that a concurrent lookup walks;
  // under the address sanitizer an unguarded pair fails here.
  std::atomic<bool> bad{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &bad] {
      std::string own = std::string(kName) + "_" + NumberToString(t);
      for (int i = 0; i < 2000; ++i) {
        // Thread 2 at i = 65 writes "cc": length 1 + 1, letter 'a' + 2. A mixed-up value would
        // differ in length or letter.
        std::string value(static_cast<size_t>(1 + i % 64), static_cast<char>('a' + t));
        if (!SetEnvVar(own, value) || GetEnvVar(own) != value) bad = true;
        if (GetEnvVar("PATH") != GetEnvVar("PATH")) bad = true;
        UnsetEnvVar(own);
        if (HasEnvVar(own)) bad = true;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(bad);
}

}  // namespace
}  // namespace platform::base
