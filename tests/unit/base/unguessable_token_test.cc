#include <gtest/gtest.h>

#include <unordered_set>

#include "platform/base/unguessable_token.h"

namespace platform::base {
namespace {

TEST(UnguessableTokenTest, RandomComparableHashableAndTextual) {
  std::unordered_set<UnguessableToken> tokens;
  for (int i = 0; i < 1000; ++i) {
    UnguessableToken token = UnguessableToken::Create();
    EXPECT_FALSE(token.is_empty());
    EXPECT_TRUE(tokens.insert(token).second);
  }
  UnguessableToken token = UnguessableToken::Create();
  std::string text = token.ToString();
  EXPECT_EQ(text.size(), 32u);
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(UnguessableToken::FromString(text), token);

  auto small = UnguessableToken::Deserialize(0, 0xAB);
  auto large = UnguessableToken::Deserialize(1, 0);
  ASSERT_TRUE(small && large);
  EXPECT_LT(*small, *large);
  EXPECT_EQ(small->ToString(), "000000000000000000000000000000AB");
  EXPECT_EQ(UnguessableToken::FromString("000000000000000000000000000000ab"), small);
  // The null token is never a real one.
  EXPECT_FALSE(UnguessableToken::Deserialize(0, 0));
  EXPECT_FALSE(UnguessableToken::FromString(std::string(32, '0')));
  EXPECT_FALSE(UnguessableToken::FromString("XYZ"));
  EXPECT_TRUE(UnguessableToken().is_empty());
}

}  // namespace
}  // namespace platform::base
