#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/api/system/capture_source_lister.h"

namespace brivanel {
namespace {

// What the listener runs for a sequence of reports: source (s), thumbnail
// (t), failure (f); each callback at most once, whatever comes later.
std::string Replay(const std::string& reports, bool thumbnail_awaited) {
  std::string ran;
  CaptureListListener listener(platform::base::BindOnce([](std::string* ran) { *ran += 'U'; }, &ran),
                               platform::base::BindOnce([](std::string* ran) { *ran += 'F'; }, &ran),
                               thumbnail_awaited);
  for (char report : reports) {
    if (report == 's') listener.OnSourceAdded(0);
    if (report == 't') listener.OnSourceThumbnailChanged(0);
    if (report == 'f') listener.OnSourceListFailed();
  }
  return ran;
}

TEST(CaptureListListenerTest, UpdatesOnceASourceAndAThumbnailWereSeen) {
  const struct {
    const char* reports;
    bool awaited;
    const char* ran;
  } cases[] = {
      {"s", true, ""},      {"st", true, "U"},   {"ts", true, "U"},  {"stst", true, "U"},
      {"s", false, "U"},    {"ss", false, "U"},  {"t", true, ""},    {"f", true, "F"},
      {"stf", true, "UF"},  {"ff", true, "F"},   {"sts", false, "U"},
  };
  for (const auto& c : cases) EXPECT_EQ(Replay(c.reports, c.awaited), c.ran) << c.reports;
}

}  // namespace
}  // namespace brivanel
