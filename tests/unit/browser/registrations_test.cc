/*
 * Pins down the text and byte formats used to register the app for URL schemes and startup, and to
 * find its icon. Each test calls the functions directly with fixed inputs and shares no state with
 * the others.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/win/application_info.h"
#include "browser/win/login_items.h"
#include "browser/win/protocol_client.h"

namespace brivanel {
namespace {

// A scheme starts with a letter and goes on with letters, digits, plus, minus or dot, in either
// case.
TEST(RegistrationsTest, SchemeSyntaxDecidesWhatReachesTheRegistry) {
  for (const char* good : {"a", "myapp", "x-y.z+1", "HTTP"}) EXPECT_TRUE(IsValidUrlScheme(good)) << good;
  for (const char* bad : {"", "1a", "-a", "a\\b", "a b", "a/b", "a:b", "a%5C", "\xC3\xA9"})
    EXPECT_FALSE(IsValidUrlScheme(bad)) << bad;
}

// The approval value's leading bytes, up to the first zero: none or a lone
// 2 is enabled, anything else disabled.
TEST(RegistrationsTest, ApprovalBytes) {
  // {2, 1, 0} is disabled because 2 and 1 both precede the zero; {0, 5} is enabled because nothing
  // does. Without a zero, as in {2}, all the data counts.
  struct Case {
    std::vector<uint8_t> data;
    bool enabled;
  } cases[] = {
      {{}, true},           {{0, 5}, true},       {{2}, true},  {{2, 0, 0, 0}, true},
      {{3, 0, 0}, false},   {{2, 1, 0}, false},   {{6}, false}, {{1, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsStartupApprovalEnabled(c.data), c.enabled);
}

TEST(RegistrationsTest, RunValuesAndLaunchCommandsAreQuoted) {
  std::u16string path = u"/opt/my app/tool";
  std::u16string text;
  ASSERT_TRUE(BuildStartupValueText(&path, {u"a b", u"c\""}, &text));
  // The quote inside the second argument is escaped with a backslash. A quote in the path is
  // refused instead, as checked below.
  EXPECT_EQ(text, u"\"/opt/my app/tool\" \"a b\" \"c\\\"\"");
  EXPECT_EQ(BuildLegacyStartupValueText(path, {u"a", u"b"}), u"/opt/my app/tool a b");
  std::u16string quoted = u"/a\"b";
  EXPECT_FALSE(BuildStartupValueText(&quoted, {}, &text));
  EXPECT_EQ(BuildProtocolLaunchCommand(platform::base::FilePath("/x/y"), {}).value(),
            u"\"/x/y\" \"%1\"");
  EXPECT_FALSE(BuildProtocolLaunchCommand(platform::base::FilePath("/x\"y"), {}));
}

TEST(RegistrationsTest, IconLocations) {
  EXPECT_EQ(ApplicationIconFile(u"/usr/share/icons/a.png"), "/usr/share/icons/a.png");
  // The quotes and the trailing icon index are stripped, while the comma in a,b.png below belongs
  // to the name.
  EXPECT_EQ(ApplicationIconFile(u"\"/opt/a b/app.ico\",-3"), "/opt/a b/app.ico");
  EXPECT_EQ(ApplicationIconFile(u"/opt/a,b.png"), "/opt/a,b.png");
  EXPECT_EQ(ApplicationIconFile(u"brivanel-no-such-icon-anywhere"), "");
  EXPECT_EQ(ApplicationIconFile(u"../../etc/passwd"), "");
  EXPECT_EQ(ApplicationIconFile(u""), "");
}

TEST(RegistrationsTest, AutostartFileNamesStayInTheirFolder) {
  // Slashes and the leading dot become underscores, so the result is one plain file name; later
  // dots stay.
  EXPECT_EQ(AutostartEntryFileName(u"../../evil"), "_._.._evil.desktop");
  EXPECT_EQ(AutostartEntryFileName(u"Brivanel.App.Notes"), "Brivanel.App.Notes.desktop");
}

}  // namespace
}  // namespace brivanel
