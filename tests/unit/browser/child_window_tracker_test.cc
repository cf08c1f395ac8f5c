// The record a child window's page keeps of what its opener asked for: a
// fresh page has none, a form post's body is kept, a later notice for the
// same child overwrites the record (a plain open leaves no body).
#include "browser/api/page/child_window_tracker.h"

#include <gtest/gtest.h>

namespace brivanel {
namespace {

namespace content = platform::content;

TEST(ChildPageTrackerTest, RecordsAndOverwritesWhatTheOpenerAskedFor) {
  platform::base::SupportsUserData child;
  EXPECT_EQ(ChildPageTracker::Get(&child), nullptr);

  content::CreateNewWindowParams post;
  post.target_url = platform::base::Url("https://a.test/form");
  post.frame_name = "named";
  post.raw_features = "width=10, height = 5,,x";
  post.referrer = content::Referrer(platform::base::Url("https://opener.test/"),
                                    content::ReferrerPolicy::kOrigin);
  post.body = platform::net::ResourceRequestBody::Create();
  post.body->AppendBytes(std::string_view("a=1"));
  ChildPageTracker::Record(&child, post);
  const ChildPageTracker* tracker = ChildPageTracker::Get(&child);
  ASSERT_NE(tracker, nullptr);
  EXPECT_EQ(tracker->url().possibly_invalid_spec(), "https://a.test/form");
  EXPECT_EQ(tracker->frame_name(), "named");
  EXPECT_EQ(tracker->raw_features(), "width=10, height = 5,,x");
  EXPECT_EQ(tracker->referrer(), post.referrer);
  EXPECT_EQ(tracker->body(), post.body);

  content::CreateNewWindowParams plain;
  plain.target_url = platform::base::Url("https://b.test/");
  ChildPageTracker::Record(&child, plain);
  EXPECT_EQ(ChildPageTracker::Get(&child), tracker);
  EXPECT_EQ(tracker->url().possibly_invalid_spec(), "https://b.test/");
  EXPECT_EQ(tracker->frame_name(), "");
  EXPECT_EQ(tracker->raw_features(), "");
  EXPECT_EQ(tracker->referrer().policy, content::ReferrerPolicy::kDefault);
  EXPECT_EQ(tracker->body(), nullptr);
  // The body went with its last reference elsewhere.
  EXPECT_EQ(post.body.use_count(), 1);
}

}  // namespace
}  // namespace brivanel
