/*
 * Checks two lookups of a MIME database, from file name to type and from type to a list of icon
 * names. The first test has no folders and hands the glob text over directly, while the second
 * writes small database folders and then builds the object from their paths. Precedence follows
 * order in both: text added earlier, or a folder listed earlier, wins over a later one.
 */
#include "platform/base/shared_mime_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"

namespace platform::base {
namespace {

TEST(SharedMimeInfoTest, FileNamesToTypes) {
  SharedMimeInfo info({});
  // The stronger folder's file first.
  info.AddGlobs(
      "# weight:type:glob\n"
      "50:text/x-strong:*.both\n"
      "50:text/x-makefile:Makefile:cs\n"
      "50:application/x-gzip:*.gz\n"
      "50:application/x-tar-gz:*.tar.gz\n"
      "90:application/x-heavy:*.hv\n"
      "10:text/x-core:core\n"
      "50:image/x-raw:*.RAW:cs\n"
      "50:text/x-blocked:__NOGLOBS__\n"
      "50:text/x-blocked:*.newblocked\n"
      "bad line\n"
      "500:text/x-heavier:*.hv\n"
      "50:not a type:*.bad\n");
  // This text is the weaker source. Its "*.both" ties at weight 50 and loses, and its "*.blocked"
  // is dropped by the __NOGLOBS__ line given above for the same type.
  info.AddGlobs(
      "50:text/x-weak:*.both\n"
      "40:text/x-light:*.hv\n"
      "50:text/x-blocked:*.blocked\n"
      "90:text/x-pattern:c*e\n");
  // An empty type means no match. For "x.hv" there are three candidates: weight 90 wins over 40,
  // and the line with 500 is skipped like the other malformed ones.
  struct Row {
    std::string_view name;
    std::string_view type;
  } rows[] = {
      {"a.gz", "application/x-gzip"},
      {"a.tar.gz", "application/x-tar-gz"},   // the longer pattern
      {"A.TAR.GZ", "application/x-tar-gz"},   // without regard to case
      {"x.hv", "application/x-heavy"},        // the weight; 500 is no weight
      {"x.both", "text/x-strong"},            // the stronger folder on a tie
      {"Makefile", "text/x-makefile"},
      {"makefile", ""},                       // case-sensitive
      {"core", "text/x-core"},                // a literal name beats a heavier pattern
      {"cure", "text/x-pattern"},
      {"a.RAW", "image/x-raw"},
      {"a.raw", ""},
      {"a.blocked", ""},                      // dropped by the stronger folder
      {"a.newblocked", "text/x-blocked"},     // its own glob stays
      {"a.bad", ""},
      {"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(info.TypeForFileName(row.name), row.type) << row.name;
}

TEST(SharedMimeInfoTest, IconNamesFromTheDatabaseThenByRule) {
  base::ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  const base::FilePath strong = temp.GetPath().Append("strong");
  const base::FilePath weak = temp.GetPath().Append("weak");
  // An ASSERT in here returns from the lambda only, so the test itself goes on after a failed
  // write.
  auto write = [](const base::FilePath& file, std::string_view text) {
    ASSERT_TRUE(base::CreateDirectory(file.DirName()));
    ASSERT_TRUE(base::WriteFile(file, text));
  };
  // Both folders name an icon for this type, and only the stronger one's appears. The generic icon
  // comes from the weak folder, as the strong one has none.
  write(strong.Append("mime/icons"), "application/x-own:own-icon\n");
  write(weak.Append("mime/icons"), "application/x-own:weak-icon\n");
  write(weak.Append("mime/generic-icons"), "application/x-own:package-x-generic\n");
  write(weak.Append("mime/text/x-source.xml"),
        "<?xml version=\"1.0\"?>\n<mime-type type=\"text/x-source\">\n"
        "  <generic-icon name=\"text-x-script\"/>\n</mime-type>\n");
  // A name containing slashes is not accepted as an icon name, so the list for this type is the
  // one made by rule alone.
  write(weak.Append("mime/text/x-dotted.xml"), "<generic-icon name=\"a/../b\"/>");
  SharedMimeInfo info({strong, weak});
  using Names = std::vector<std::string>;
  // The order runs from specific to general: the icon from the database, the type with its slash
  // turned into a dash, the generic icon from the database, then the media type with "-x-generic".
  EXPECT_EQ(info.IconNamesForType("application/x-own"),
            (Names{"own-icon", "application-x-own", "package-x-generic", "application-x-generic"}));
  EXPECT_EQ(info.IconNamesForType("text/x-source"),
            (Names{"text-x-source", "text-x-script", "text-x-generic"}));
  EXPECT_EQ(info.IconNamesForType("text/x-dotted"), (Names{"text-x-dotted", "text-x-generic"}));
  EXPECT_EQ(info.IconNamesForType(kDirectoryMimeType),
            (Names{"inode-directory", "folder", "inode-x-generic"}));
  // A missing slash, an empty half, a space or a second slash makes the type malformed, and the
  // result is then empty instead of names built by rule.
  for (std::string_view bad : {"", "text", "text/", "/plain", "../x/y", "text/a b", "a/b/c"})
    EXPECT_TRUE(info.IconNamesForType(bad).empty()) << bad;
}

}  // namespace
}  // namespace platform::base
