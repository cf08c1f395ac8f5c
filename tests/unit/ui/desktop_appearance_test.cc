/*
 * Checks that ParsePortalColorSchemeReply finds the colour scheme in a portal's text reply, and
 * yields nullopt for errors, empty text, other types and unknown values.
 */
#include "platform/ui/desktop_appearance.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

TEST(DesktopAppearanceTest, ReadsThePortalsReply) {
  using Scheme = DesktopColorScheme;
  const struct {
    const char* output;
    // Zero is a real answer, kNoPreference, and must stay distinct from nullopt, which means that
    // no scheme could be read.
    std::optional<Scheme> scheme;
  } cases[] = {
      {"   variant       variant          uint32 1\n", Scheme::kPreferDark},
      {"variant variant uint32 2", Scheme::kPreferLight},
      {"   variant       uint32 0\n", Scheme::kNoPreference},
      {"variant variant uint32 3", std::nullopt},
      {"variant variant int32 1", std::nullopt},
      {"variant variant uint32 -1", std::nullopt},
      {"variant variant uint32 1x", std::nullopt},
      {"Error org.freedesktop.DBus.Error.ServiceUnknown: no portal", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsePortalColorSchemeReply(c.output), c.scheme) << c.output;
}

}  // namespace
}  // namespace platform::ui
