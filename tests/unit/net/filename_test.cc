/*
 * Checks how GenerateFileName picks and cleans the name of a download, and how
 * IsAttachmentDisposition tells an attachment from the rest. The table shows the order of the
 * sources: the Content-Disposition header, the name the page suggests, the last segment of the
 * URL, and at last the default. The expected names are single path components in UTF-8, with
 * directories, control characters and outer dots or spaces gone. Two more tests push names past
 * the byte limit and look at where they are cut.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/net/filename_util.h"

#include "platform/base/strings.h"

namespace platform::net {
namespace {

TEST(FileNameTest, NamesFromHeaderPageAndUrl) {
  struct Case {
    std::string_view url;
    std::string_view disposition;
    std::string_view suggested;
    std::string_view mime;
    // Compared as UTF-8 bytes whatever the header's charset was: the iso-8859-1 row sends the
    // single byte E9 and expects the pair C3 A9.
    std::string_view expected;
  } cases[] = {
      {"http://x.test/a/b.bin", "attachment; filename*=UTF-8''%E2%82%AC%20rates.txt", "", "", "\xE2\x82\xAC rates.txt"},
      // Both forms: the encoded one wins, in either order.
      {"http://x.test/", "attachment; filename=\"plain.txt\"; filename*=UTF-8''enc.txt", "", "", "enc.txt"},
      {"http://x.test/", "attachment; filename*=utf-8''enc.txt; filename=plain.txt", "", "", "enc.txt"},
      {"http://x.test/", "attachment; filename*=iso-8859-1'en'%E9t%E9.txt", "", "", "\xC3\xA9t\xC3\xA9.txt"},
      // An encoded form that does not decode falls back to the plain one.
      {"http://x.test/", "attachment; filename*=UTF-8''%FF%FE; filename=ok.txt", "", "", "ok.txt"},
      {"http://x.test/", "attachment; filename=\"a \\\"q\\\" b;c.txt\"", "", "", "a \"q\" b;c.txt"},
      {"http://x.test/", "attachment; filename=\"../../etc/passwd\"", "", "", "passwd"},
      {"http://x.test/", "attachment; filename=\"..\\\\..\\\\boot.ini\"", "", "", "boot.ini"},
      {"http://x.test/", "attachment; filename=\"/etc/shadow\"", "", "", "shadow"},
      {"http://x.test/", "attachment; filename=\"a\x01" "b\"", "", "", "a_b"},
      {"http://x.test/", "attachment; filename=\"CON.txt\"", "", "", "_CON.txt"},
      {"http://x.test/", "attachment; filename=\" . hidden.txt . \"", "", "", "hidden.txt"},
      // Nothing usable anywhere: the default name.
      {"http://x.test/", "attachment; filename=\"..\"", "", "", "download"},
      {"http://x.test/dir/..", "", "", "", "download"},
      {"http://x.test/", "inline", ".", "", "download"},
      // The page's name, then the URL's last segment, decoded.
      {"http://x.test/f.zip", "", "mine.zip", "", "mine.zip"},
      {"http://x.test/a/%C3%A9l%C3%A8ve.pdf?x=1", "", "", "", "\xC3\xA9l\xC3\xA8ve.pdf"},
      {"http://x.test/a/..%2F..%2Fx.sh", "", "", "", "x.sh"},
      // An extension from the MIME type only when the name has none.
      {"http://x.test/picture", "", "", "image/png", "picture.png"},
      {"http://x.test/picture.gif", "", "", "image/png", "picture.gif"},
      {"http://x.test/blob", "", "", "application/octet-stream", "blob"},
      {"http://x.test/", "", "", "", "download"},
  };
  for (const Case& c : cases) {
    base::FilePath name =
        GenerateFileName(base::Url(c.url), c.disposition, "", c.suggested, c.mime, "download");
    EXPECT_EQ(name.value(), c.expected) << c.url << " | " << c.disposition;
  }
}

TEST(FileNameTest, LongNamesAreCutOnACharacterKeepingTheExtension) {
  // With .tar.txt added the name is 308 bytes long and has to be cut.
  std::string stem;
  for (int i = 0; i < 150; ++i) stem += "\xC3\xA9";  // 300 bytes.
  base::FilePath name =
      GenerateFileName(base::Url("http://x.test/"), "attachment; filename=\"" + stem + ".tar.txt\"", "", "",
                       "", "download");
  EXPECT_LE(name.value().size(), kMaxFileNameBytes);
  // The result may miss the limit by one byte but not by two: .txt takes four bytes, and the rest
  // is filled with whole characters of two bytes each, so an odd byte stays unused.
  EXPECT_GE(name.value().size(), kMaxFileNameBytes - 1);
  EXPECT_TRUE(base::IsStringUTF8(name.value()));
  // Just the last extension survives. The .tar goes with the part of the stem that is cut off,
  // which leaves an accented letter right before .txt.
  EXPECT_TRUE(name.value().ends_with("\xC3\xA9.txt")) << name.value();
}

TEST(FileNameTest, ACutNeverLeavesATrailingSpaceOrDot) {
  // Without an extension the cut falls inside a run of spaces.
  std::string long_name = std::string(250, 'a') + "          b";
  base::FilePath name = GenerateFileName(base::Url("http://x.test/"),
                                         "attachment; filename=\"" + long_name + "\"", "", "", "",
                                         "download");
  // The whole name ends in b, so trimming it before the cut would change nothing. The spaces come
  // to the end through the cut itself and have to be trimmed after it, which leaves the 250
  // letters.
  EXPECT_EQ(name.value(), std::string(250, 'a'));
}

TEST(FileNameTest, AttachmentTest) {
  EXPECT_TRUE(IsAttachmentDisposition("Attachment; filename=a"));
  EXPECT_TRUE(IsAttachmentDisposition("attachment"));
  // The word has to be the disposition type itself, in upper or lower case; as the value of a
  // parameter it does not count.
  EXPECT_FALSE(IsAttachmentDisposition("inline; filename=attachment"));
  EXPECT_FALSE(IsAttachmentDisposition(""));
}

}  // namespace
}  // namespace platform::net
