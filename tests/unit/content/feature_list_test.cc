/*
 * Checks the two command-line style registries: features turned on or off by comma-separated
 * lists, and trials forced by a slash-separated string. Both keep process-wide state, so the tests
 * set it, query it through static calls and reset it before they end.
 */
#include "platform/content/feature_list.h"

#include <gtest/gtest.h>

namespace platform::content {
namespace {

TEST(FeatureListTest, ListsAreTrimmedAndDisablingWins) {
  FeatureList::InitInstance(" A, B ,,C", ",B, D");
  const FeatureList* list = FeatureList::GetInstance();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->enabled_features(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(list->disabled_features(), (std::vector<std::string>{"B", "D"}));
  EXPECT_TRUE(FeatureList::IsEnabled("A", false));
  EXPECT_FALSE(FeatureList::IsEnabled("B", true));
  EXPECT_FALSE(FeatureList::IsEnabled("D", true));
  // E is in neither list, so the caller's default comes back, whereas B is in both and the
  // disabled list decides.
  EXPECT_TRUE(FeatureList::IsEnabled("E", true));
  FeatureList::ClearInstanceForTesting();
  EXPECT_FALSE(FeatureList::IsEnabled("A", false));
}

TEST(FieldTrialListTest, ForcedTrialsAreParsedAllOrNothing) {
  struct Case {
    const char* trials;
    bool ok;
  } cases[] = {
      {"", true}, {"T1/G1/T2/G2/", true}, {"T1/G1", true},
      {"T1/", false}, {"T1//T2/G2/", false}, {"/G1/", false},
  };
  for (const Case& c : cases) {
    // Trials outlive a call, so without this T1 from one case would still be registered in the
    // next.
    FieldTrialList::ResetForTesting();
    EXPECT_EQ(FieldTrialList::CreateTrialsFromString(c.trials), c.ok) << c.trials;
  }
  FieldTrialList::ResetForTesting();
  ASSERT_TRUE(FieldTrialList::CreateTrialsFromString("T1/G1/T2/G2/"));
  EXPECT_EQ(FieldTrialList::FindFullName("T2"), "G2");
  // A forced trial keeps its first group.
  ASSERT_TRUE(FieldTrialList::CreateTrialsFromString("T2/Other/"));
  EXPECT_EQ(FieldTrialList::FindFullName("T2"), "G2");
  EXPECT_EQ(FieldTrialList::FindFullName("T9"), "");
  FieldTrialList::ResetForTesting();
}

}  // namespace
}  // namespace platform::content
