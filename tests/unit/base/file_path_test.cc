/*
 * Pins down how paths are split, joined, compared and converted purely as text, so the files named
 * need not exist. The larger tests are tables: a row builds fresh FilePath objects under
 * SCOPED_TRACE, so a failure names its row and no state passes to the next. Operations that have
 * no usable name to work on give an empty path, whereas appending an absolute path ends the
 * process.
 */
#include "platform/base/file_path.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace platform::base {
namespace {

struct SplitCase {
  const char* path;
  const char* dir_name;
  const char* base_name;
  const char* extension;
  const char* final_extension;
  const char* without_extension;
};

TEST(FilePathTest, SplitsIntoParts) {
  // A suffix of two parts counts as one extension in "b.tar.gz" and "x.user.js", but "b.x.gz"
  // yields just ".gz". Leading dots belong to the name, so ".bashrc" has no extension and
  // ".tar.gz" has only ".gz". A lone final dot is an extension too: "a." gives "." and becomes "a"
  // without it.
  const SplitCase cases[] = {
      {"", ".", "", "", "", ""},
      {"/", "/", "/", "", "", "/"},
      {"///", "/", "/", "", "", "/"},
      {"a", ".", "a", "", "", "a"},
      {"a/", ".", "a", "", "", "a"},
      {"/a", "/", "a", "", "", "/a"},
      {"//a//b//", "//a", "b", "", "", "//a//b"},
      {"/a/b.tar.gz", "/a", "b.tar.gz", ".tar.gz", ".gz", "/a/b"},
      {"b.TAR.xz", ".", "b.TAR.xz", ".TAR.xz", ".xz", "b"},
      {"b.tar.longer", ".", "b.tar.longer", ".longer", ".longer", "b.tar"},
      {"b.x.gz", ".", "b.x.gz", ".gz", ".gz", "b.x"},
      {"x.user.js", ".", "x.user.js", ".user.js", ".js", "x"},
      {".bashrc", ".", ".bashrc", "", "", ".bashrc"},
      {"..bashrc", ".", "..bashrc", "", "", "..bashrc"},
      {"d/.bashrc.bak", "d", ".bashrc.bak", ".bak", ".bak", "d/.bashrc"},
      {".tar.gz", ".", ".tar.gz", ".gz", ".gz", ".tar"},
      {"a/..", "a", "..", "", "", "a/.."},
      {"..", ".", "..", "", "", ".."},
      {"a.", ".", "a.", ".", ".", "a"},
      {"dir.d/file", "dir.d", "file", "", "", "dir.d/file"},
      {"dir.d/file.txt/", "dir.d", "file.txt", ".txt", ".txt", "dir.d/file"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.path);
    FilePath path(c.path);
    EXPECT_EQ(path.DirName().value(), c.dir_name);
    EXPECT_EQ(path.BaseName().value(), c.base_name);
    EXPECT_EQ(path.Extension(), c.extension);
    EXPECT_EQ(path.FinalExtension(), c.final_extension);
    EXPECT_EQ(path.RemoveExtension().value(), c.without_extension);
  }
}

TEST(FilePathTest, ChangesExtensions) {
  // The dot in the argument is optional. Adding "." changes nothing, yet replacing with it still
  // drops the old extension, so "a.txt" becomes "a". "a." plus "txt" gives one dot, not two.
  struct Case {
    const char* path;
    const char* extension;
    const char* added;
    const char* replaced;
  } cases[] = {
      {"a.txt", "md", "a.txt.md", "a.md"},
      {"a.txt", ".md", "a.txt.md", "a.md"},
      {"a.tar.gz", "zip", "a.tar.gz.zip", "a.zip"},
      {"a", "", "a", "a"},
      {"a.txt", ".", "a.txt", "a"},
      {"a.", "txt", "a.txt", "a.txt"},
      {"dir/", "x", "dir.x", "dir.x"},
      {".bashrc", "bak", ".bashrc.bak", ".bashrc.bak"},
      {"d.d/f", "x", "d.d/f.x", "d.d/f.x"},
      // Nothing can take an extension here.
      {"", "x", "", ""},
      {"..", "x", "", ""},
      {"a/.", "x", "", ""},
      {"/", "x", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " + " + c.extension);
    EXPECT_EQ(FilePath(c.path).AddExtension(c.extension).value(), c.added);
    EXPECT_EQ(FilePath(c.path).ReplaceExtension(c.extension).value(), c.replaced);
  }
  // ".tar.gz" is treated as a whole, so the text lands before it and not before ".gz".
  EXPECT_EQ(FilePath("d/a.tar.gz").InsertBeforeExtension("-1").value(), "d/a-1.tar.gz");
  EXPECT_EQ(FilePath("..").InsertBeforeExtension("-1").value(), "");
  EXPECT_EQ(FilePath("a.tar.gz").RemoveFinalExtension().value(), "a.tar");
  // Letter case is ignored, but the argument must carry its dot.
  EXPECT_TRUE(FilePath("x/A.TXT").MatchesExtension(".txt"));
  EXPECT_FALSE(FilePath("x/a.txt").MatchesExtension("txt"));
}

TEST(FilePathTest, Appends) {
  // An empty or "." base disappears from the result, while the leading "." of "./x" stays. Extra
  // separators at the end of the base shrink to one: "a//" and "b/c" give "a/b/c".
  struct Case {
    const char* base;
    const char* component;
    const char* expected;
  } cases[] = {
      {"", "a", "a"},        {".", "a", "a"},          {"/", "a", "/a"},
      {"a", "b", "a/b"},     {"a/", "b", "a/b"},       {"a//", "b/c", "a/b/c"},
      {"a", "", "a"},        {"/x", "..", "/x/.."},    {"./x", "y", "./x/y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.component);
    EXPECT_EQ(FilePath(c.base).Append(c.component).value(), c.expected);
    EXPECT_EQ(FilePath(c.base).Append(FilePath(c.component)).value(), c.expected);
  }
  EXPECT_EQ(FilePath("a").AppendASCII("b.txt").value(), "a/b.txt");
}

TEST(FilePathDeathTest, AppendingAnAbsolutePathIsAnError) {
  // This style runs the test binary again for the dying statement instead of relying on a bare
  // fork, which matters when other threads may exist. The second argument of EXPECT_DEATH is
  // matched against what the child writes to stderr.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH((void)FilePath("/a").Append("/etc/passwd"), "absolute");
}

TEST(FilePathTest, RelatesParentsAndChildrenByComponent) {
  // The relation is strict and goes by whole components: "/a/b" is a string prefix of "/a/bc" but
  // not its parent, and a path is not its own parent, even with a separator added. Repeated
  // separators do not count, and a relative path does not relate to an absolute one.
  struct Case {
    const char* parent;
    const char* child;
    bool is_parent;
    const char* relative;  // appended to "base" when is_parent
  } cases[] = {
      {"/a/b", "/a/b/c", true, "base/c"},
      {"/a/b", "/a/bc", false, ""},
      {"/a/b", "/a/b", false, ""},
      {"/a/b", "/a/b/", false, ""},
      {"/a/b/", "/a//b/c/d", true, "base/c/d"},
      {"/", "/a", true, "base/a"},
      {"/", "/", false, ""},
      {"a", "a/b", true, "base/b"},
      {"/a", "a/b", false, ""},
      {"a", "/a/b", false, ""},
      {"", "a", false, ""},
      {"/a/b/c", "/a/b", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parent) + " vs " + c.child);
    EXPECT_EQ(FilePath(c.parent).IsParent(FilePath(c.child)), c.is_parent);
    FilePath relative("base");
    EXPECT_EQ(FilePath(c.parent).AppendRelativePath(FilePath(c.child), &relative), c.is_parent);
    if (c.is_parent) {
      EXPECT_EQ(relative.value(), c.relative);
    }
  }
}

TEST(FilePathTest, ComponentsAndParentReferences) {
  using Parts = std::vector<std::string>;
  // The root is a component of its own and "." is kept. Only a component that is exactly ".."
  // refers to the parent, so "..b" and "..." do not.
  struct Case {
    const char* path;
    Parts components;
    bool references_parent;
  } cases[] = {
      {"", {}, false},
      {"/", {"/"}, false},
      {"/a//b/", {"/", "a", "b"}, false},
      {"a/./b", {"a", ".", "b"}, false},
      {"a/../b", {"a", "..", "b"}, true},
      {"..", {".."}, true},
      {"a/..", {"a", ".."}, true},
      {"a/..b", {"a", "..b"}, false},
      {"b../...", {"b..", "..."}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FilePath(c.path).GetComponents(), c.components);
    EXPECT_EQ(FilePath(c.path).ReferencesParent(), c.references_parent);
  }
}

TEST(FilePathTest, SeparatorsAndAbsoluteness) {
  EXPECT_TRUE(FilePath("/x").IsAbsolute());
  EXPECT_FALSE(FilePath("x/y").IsAbsolute());
  EXPECT_FALSE(FilePath("").IsAbsolute());
  EXPECT_EQ(FilePath("a//").StripTrailingSeparators().value(), "a");
  EXPECT_EQ(FilePath("//").StripTrailingSeparators().value(), "/");
  EXPECT_EQ(FilePath("a").AsEndingWithSeparator().value(), "a/");
  EXPECT_EQ(FilePath("a/").AsEndingWithSeparator().value(), "a/");
  // Adding a separator here would turn the empty path into the root.
  EXPECT_EQ(FilePath("").AsEndingWithSeparator().value(), "");
  EXPECT_EQ(FilePath("a/b").NormalizePathSeparators().value(), "a/b");
}

TEST(FilePathTest, StopsAtNul) {
  // The system would only ever see "a": the path must not pretend otherwise.
  EXPECT_EQ(FilePath(std::string("a\0/etc", 6)).value(), "a");
  EXPECT_EQ(FilePath("d").Append(std::string("x\0y", 3)).value(), "d/x");
}

TEST(FilePathTest, ConvertsToAndFromUTF16) {
  // The two CJK characters take three UTF-8 bytes each and the u-umlaut two, so the forms differ
  // in length while the round trip stays exact.
  FilePath path = FilePath::FromUTF16Unsafe(u"/tmp/\u65e5\u672c/\u00fc.txt");
  EXPECT_EQ(path.value(), "/tmp/\xe6\x97\xa5\xe6\x9c\xac/\xc3\xbc.txt");
  EXPECT_EQ(path.AsUTF16Unsafe(), u"/tmp/\u65e5\u672c/\u00fc.txt");
  // A Linux name need not be UTF-8; the UTF-16 view repairs it.
  EXPECT_EQ(FilePath("a\xff").AsUTF16(), u"a\uFFFD");
  EXPECT_EQ(FilePath::FromUTF8Unsafe("x/y").AsUTF8Unsafe(), "x/y");
}

TEST(FilePathTest, WorksAsContainerKey) {
  // Inserted in reverse, so finding "a/b" first shows that the map orders by value.
  std::map<FilePath, int> ordered{{FilePath("b"), 2}, {FilePath("a/b"), 1}};
  EXPECT_EQ(ordered.begin()->first.value(), "a/b");
  std::unordered_set<FilePath> hashed{FilePath("x"), FilePath("x"), FilePath("x/")};
  EXPECT_EQ(hashed.size(), 2u);  // byte-wise: "x/" is a different key
}

}  // namespace
}  // namespace platform::base
