/*
 * Tests icon lookup in three layers: matching a wanted size against one theme folder, parsing
 * index.theme text into folders, and finding files through a chain of themes. The first two work
 * on values in memory. The lookup tests write theme trees under two base folders in a temporary
 * directory and compare the paths found with the paths written. The icon files hold placeholder
 * text instead of pixels, so a lookup is judged by names and places alone.
 */
#include "platform/ui/icon_theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"

namespace platform::ui {
namespace {

using Type = IconDirectoryType;

// A min or max of 0 means not given and falls back to size, so a Fixed 16 folder ranges from 16 to
// 16. The parser test compares its results with records built here, so these defaults must agree
// with the parser's.
IconDirectory Dir(Type type, int size, int min = 0, int max = 0, int threshold = 2, int scale = 1) {
  IconDirectory d;
  d.path = "d";
  d.type = type;
  d.size = size;
  d.min_size = min ? min : size;
  d.max_size = max ? max : size;
  d.threshold = threshold;
  d.scale = scale;
  return d;
}

TEST(IconThemeTest, SizeMatchesAndDistances) {
  struct Row {
    IconDirectory dir;
    int size;
    bool matches;
    // Distance runs to the nearest end of the folder's range. Scalable 24 to 512 asked for 16
    // gives 24 - 16 = 8. Threshold 32 asked for 29 gives 3, counted from 32 and not from 30, where
    // matching begins.
    int distance;
  } rows[] = {
      {Dir(Type::kFixed, 32), 32, true, 0},
      {Dir(Type::kFixed, 32), 16, false, 16},
      {Dir(Type::kFixed, 16), 48, false, 32},
      {Dir(Type::kScalable, 64, 8, 512), 16, true, 0},
      {Dir(Type::kScalable, 64, 24, 512), 16, false, 8},
      {Dir(Type::kScalable, 64, 8, 40), 48, false, 8},
      {Dir(Type::kThreshold, 32), 30, true, 0},
      {Dir(Type::kThreshold, 32), 34, true, 0},
      {Dir(Type::kThreshold, 32), 29, false, 3},
      {Dir(Type::kThreshold, 22, 0, 0, 0), 16, false, 6},
      // A 2x folder never matches at scale 1; its pixels are twice its size.
      {Dir(Type::kFixed, 16, 0, 0, 2, 2), 32, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << int(row.dir.type) << " " << row.dir.size << " for "
                                    << row.size);
    EXPECT_EQ(DirectoryMatchesSize(row.dir, row.size), row.matches);
    EXPECT_EQ(DirectorySizeDistance(row.dir, row.size), row.distance);
  }
}

TEST(IconThemeTest, ParsesIndexKeepingOnlyUsableFolders) {
  // Of the eight folders listed, two survive. The others have no Size, no section of their own, a
  // Size that is too large, or a path that is absolute or contains a parent step. The parent theme
  // ../up is dropped likewise, and the spaces around names are trimmed.
  std::optional<IconThemeIndex> index = ParseIconThemeIndex(
      "# comment\n[Icon Theme]\nName=T\nName[de]=X\nInherits=Parent, ../up ,Other\n"
      "Directories=16x16/apps,scalable/apps,nosize,../escape,/abs,a/../b,missing,big\n"
      "[16x16/apps]\nSize=16\nType=Fixed\n"
      "[scalable/apps]\nSize=48\nType=Scalable\nMinSize=8\nMaxSize=256\n"
      "[nosize]\nType=Fixed\n[../escape]\nSize=16\n[/abs]\nSize=16\n[a/../b]\nSize=16\n"
      "[big]\nSize=99999\n");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->inherits, (std::vector<std::string>{"Parent", "Other"}));
  IconDirectory fixed = Dir(Type::kFixed, 16);
  fixed.path = "16x16/apps";
  IconDirectory scalable = Dir(Type::kScalable, 48, 8, 256);
  scalable.path = "scalable/apps";
  EXPECT_EQ(index->directories, (std::vector<IconDirectory>{fixed, scalable}));
  // Text without an [Icon Theme] group gives no index at all, even if it lists Directories.
  EXPECT_FALSE(ParseIconThemeIndex("[Settings]\nDirectories=a\n"));
}

TEST(IconThemeTest, RefusesNamesThatAreNotFileNames) {
  for (std::string_view name : {std::string_view(), std::string_view("a/b"), std::string_view(".."),
                                std::string_view("x..y"), std::string_view("/etc/passwd"),
                                std::string_view("a\0b", 3)})
    EXPECT_FALSE(IsValidIconName(name)) << name;
  EXPECT_FALSE(IsValidIconName(std::string(256, 'a')));
  EXPECT_TRUE(IsValidIconName("text-x-generic"));
}

// Gives the lookup tests two base folders inside a fresh temporary directory. Neither folder
// exists until Write creates the parents of a file in it.
class IconThemeLookupTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    first_ = temp_.GetPath().Append("first");
    second_ = temp_.GetPath().Append("second");
  }
  // A failed ASSERT returns from this helper only, so the calling test carries on after it.
  void Write(const base::FilePath& file, std::string_view text = "png") {
    ASSERT_TRUE(base::CreateDirectory(file.DirName()));
    ASSERT_TRUE(base::WriteFile(file, text));
  }
  // A theme with a Fixed 16, a Threshold 32 and a Fixed 48 folder.
  void Theme(const base::FilePath& base, std::string_view name, std::string_view inherits) {
    // Folder 32 has no Type key and relies on Threshold being the default type.
    Write(base.Append(name).Append("index.theme"),
          "[Icon Theme]\nInherits=" + std::string(inherits) +
              "\nDirectories=16,32,48\n[16]\nSize=16\nType=Fixed\n[32]\nSize=32\n"
              "[48]\nSize=48\nType=Fixed\n");
  }
  // Only builds the path; the file exists once that path has been given to Write.
  base::FilePath Icon(const base::FilePath& base, std::string_view theme, std::string_view dir,
                      std::string_view name) {
    return base.Append(theme).Append(dir).Append(std::string(name) + ".png");
  }

  base::ScopedTempDir temp_;
  base::FilePath first_, second_;
};

TEST_F(IconThemeLookupTest, ExactSizeAnyBaseFolderElseClosestThenParentsThenLoose) {
  Theme(first_, "Mine", "Parent");
  Theme(second_, "Parent", "Mine");  // a loop ends
  Theme(second_, "hicolor", "");
  Write(Icon(second_, "Mine", "32", "doc"));  // the theme's icons span base folders
  Write(Icon(first_, "Mine", "48", "doc"));
  Write(Icon(second_, "hicolor", "16", "doc"));
  Write(Icon(second_, "Parent", "16", "pic"));
  Write(Icon(first_, "hicolor", "16", "pic"));
  Write(Icon(second_, "hicolor", "48", "app"));
  Write(second_.Append("loose.png"));
  Write(Icon(first_, "Mine", "16", "vector").RemoveExtension().AddExtension(".svg"));

  IconThemeLookup lookup({first_, second_}, "Mine");
  // Parent names Mine again, but a theme already in the chain is not repeated. hicolor comes last
  // although neither theme inherits it.
  EXPECT_EQ(lookup.ThemeChain(), (std::vector<std::string>{"Mine", "Parent", "hicolor"}));
  struct Row {
    std::string_view name;
    int size;
    // For doc at 16, Mine offers 32 and 48, at distances 16 and 32, so 32 is chosen. The name with
    // ../ would reach a real file if joined to a base folder, so it must be refused as a name. The
    // vector icon exists only as .svg and is not found.
    std::optional<base::FilePath> file;
  } rows[] = {
      {"doc", 32, Icon(second_, "Mine", "32", "doc")},
      {"doc", 48, Icon(first_, "Mine", "48", "doc")},
      // Mine has the icon, though not at 16: its closest size wins over
      // hicolor's exact one.
      {"doc", 16, Icon(second_, "Mine", "32", "doc")},
      {"pic", 16, Icon(second_, "Parent", "16", "pic")},
      {"app", 16, Icon(second_, "hicolor", "48", "app")},
      {"loose", 32, second_.Append("loose.png")},
      {"vector", 16, std::nullopt},
      {"none", 16, std::nullopt},
      {"../first/Mine/48/doc", 48, std::nullopt},
      {"doc", 0, std::nullopt},
      {"doc", 5000, std::nullopt},
  };
  for (const Row& row : rows)
    EXPECT_EQ(lookup.Find(row.name, row.size), row.file) << row.name << " " << row.size;
}

TEST_F(IconThemeLookupTest, UnknownOrBadThemeLeavesHicolor) {
  Theme(first_, "hicolor", "");
  Write(Icon(first_, "hicolor", "16", "doc"));
  // Joined to the base folder, the second name would lead to the existing hicolor theme; it still
  // must not enter the chain under that spelling.
  for (std::string_view theme : {"Nowhere", "../first/hicolor", ""}) {
    IconThemeLookup lookup({first_}, std::string(theme));
    EXPECT_EQ(lookup.ThemeChain(), std::vector<std::string>{"hicolor"}) << theme;
    EXPECT_EQ(lookup.Find("doc", 16), Icon(first_, "hicolor", "16", "doc"));
  }
}

}  // namespace
}  // namespace platform::ui
