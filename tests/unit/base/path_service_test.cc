/*
 * Tests the mapping from path keys to folders at two levels. The first group calls
 * BasePathProvider directly under a controlled environment, so no cached answer can interfere. The
 * second goes through PathService, whose providers, overrides, creation flags and cache are shared
 * by the whole process. Those tests therefore use separate key ranges, undo the overrides and
 * flags they set, and clear the cache where the environment was changed.
 */
#include "platform/base/path_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/environment.h"
#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"

namespace platform::base {
namespace {

// Sets every variable the base mapping reads, and puts them all back.
class XdgEnvironment {
 public:
  // Every listed variable gets an override, with no value when the test does not name it, so
  // settings of the machine running the tests cannot leak in. If a name is given twice the last
  // one wins, and a name outside the list is ignored without notice.
  XdgEnvironment(std::string_view home, std::vector<std::pair<const char*, const char*>> set) {
    overrides_.push_back(std::make_unique<ScopedEnvVarOverride>("HOME", home));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "XDG_DESKTOP_DIR", "XDG_DOWNLOAD_DIR", "XDG_DOCUMENTS_DIR",
                             "XDG_MUSIC_DIR", "XDG_PICTURES_DIR", "XDG_VIDEOS_DIR"}) {
      std::optional<std::string_view> value;
      for (const auto& [key, v] : set) {
        if (std::string_view(key) == name) value = v;
      }
      overrides_.push_back(std::make_unique<ScopedEnvVarOverride>(name, value));
    }
  }

 private:
  // Holding the overrides here keeps them in force for exactly the lifetime of this object.
  std::vector<std::unique_ptr<ScopedEnvVarOverride>> overrides_;
};

// The marker for a declined key cannot be mistaken for one of the absolute paths the tests expect.
std::string Provide(int key) {
  FilePath path;
  if (!BasePathProvider(key, &path)) return "<none>";
  return path.value();
}

TEST(BasePathProviderTest, DefaultsUnderHome) {
  XdgEnvironment env("/h", {});
  const std::pair<int, const char*> expected[] = {
      {DIR_HOME, "/h"},
      {DIR_ROAMING_APP_DATA, "/h/.config"},
      {DIR_LOCAL_APP_DATA, "/h/.local/share"},
      {DIR_USER_DESKTOP, "/h/Desktop"},
      {DIR_RECENT, "/h/.local/share/recent"},
      {DIR_DOWNLOADS, "/h/Downloads"},
      {DIR_CACHE, "/h/.cache"},
      {DIR_DOCUMENTS, "/h/Documents"},
      {DIR_MUSIC, "/h/Music"},
      {DIR_PICTURES, "/h/Pictures"},
      {DIR_VIDEOS, "/h/Videos"},
  };
  for (const auto& [key, path] : expected) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Provide(key), path);
  }
  // Two names for one key, which is why the table lists only one of them.
  EXPECT_EQ(DIR_APP_DATA, DIR_ROAMING_APP_DATA);
  // Keys outside the mapping are declined rather than given some default.
  EXPECT_EQ(Provide(PATH_END), "<none>");
  EXPECT_EQ(Provide(99), "<none>");
}

TEST(BasePathProviderTest, HonoursXdgVariables) {
  // A trailing slash is dropped, so /cfg/ gives /cfg. A leading $HOME is expanded from the
  // overridden variable: $HOME/Dl becomes /h/Dl, and $HOME alone becomes /h. DIR_RECENT has no
  // variable of its own and follows the data folder.
  XdgEnvironment env("/h/", {{"XDG_CONFIG_HOME", "/cfg/"},
                             {"XDG_DATA_HOME", "/data"},
                             {"XDG_CACHE_HOME", "/cache"},
                             {"XDG_DESKTOP_DIR", "/desk"},
                             {"XDG_DOWNLOAD_DIR", "$HOME/Dl"},
                             {"XDG_DOCUMENTS_DIR", "/docs"},
                             {"XDG_MUSIC_DIR", "/music"},
                             {"XDG_PICTURES_DIR", "/pics"},
                             {"XDG_VIDEOS_DIR", "$HOME"}});
  const std::pair<int, const char*> expected[] = {
      {DIR_HOME, "/h"},
      {DIR_ROAMING_APP_DATA, "/cfg"},
      {DIR_LOCAL_APP_DATA, "/data"},
      {DIR_RECENT, "/data/recent"},
      {DIR_CACHE, "/cache"},
      {DIR_USER_DESKTOP, "/desk"},
      {DIR_DOWNLOADS, "/h/Dl"},
      {DIR_DOCUMENTS, "/docs"},
      {DIR_MUSIC, "/music"},
      {DIR_PICTURES, "/pics"},
      {DIR_VIDEOS, "/h"},
  };
  for (const auto& [key, path] : expected) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Provide(key), path);
  }
}

TEST(BasePathProviderTest, IgnoresRelativeXdgValues) {
  // $HOME counts only as a whole path component. $HOMEx/m is therefore not expanded, remains a
  // relative path and is passed over for the default.
  XdgEnvironment env("/h", {{"XDG_CONFIG_HOME", "cfg"},
                            {"XDG_DATA_HOME", ""},
                            {"XDG_DOWNLOAD_DIR", "Dl"},
                            {"XDG_MUSIC_DIR", "$HOMEx/m"}});
  EXPECT_EQ(Provide(DIR_ROAMING_APP_DATA), "/h/.config");
  EXPECT_EQ(Provide(DIR_RECENT), "/h/.local/share/recent");
  EXPECT_EQ(Provide(DIR_DOWNLOADS), "/h/Downloads");
  EXPECT_EQ(Provide(DIR_MUSIC), "/h/Music");
}

TEST(BasePathProviderTest, ReadsUserDirsFile) {
  ScopedTempDir home;
  ASSERT_TRUE(home.CreateUniqueTempDir());
  FilePath config = home.GetPath().Append("conf");
  ASSERT_TRUE(CreateDirectory(config));
  // The lines cover a comment, leading blanks, escaped quotes, a relative value and a repeated
  // name. The folder is named conf and handed over in XDG_CONFIG_HOME, so the file is found only
  // if the lookup honours that variable.
  ASSERT_TRUE(WriteFile(config.Append("user-dirs.dirs"),
                        std::string_view("# written by xdg-user-dirs\n"
                                         "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n"
                                         "  XDG_MUSIC_DIR=\"/srv/My \\\"Music\\\"\"\n"
                                         "XDG_PICTURES_DIR=\"relative\"\n"
                                         "XDG_VIDEOS_DIR=\"$HOME/Old\"\n"
                                         "XDG_VIDEOS_DIR=\"$HOME/New\"\n")));
  XdgEnvironment env(home.GetPath().value(), {{"XDG_CONFIG_HOME", config.value().c_str()},
                                              {"XDG_DOCUMENTS_DIR", "/from-env"}});
  EXPECT_EQ(Provide(DIR_DOWNLOADS), home.GetPath().Append("Fetched").value());
  EXPECT_EQ(Provide(DIR_MUSIC), "/srv/My \"Music\"");
  // The relative entry is ignored and the default under home applies.
  EXPECT_EQ(Provide(DIR_PICTURES), home.GetPath().Append("Pictures").value());
  // Of two entries for the same name the later one counts.
  EXPECT_EQ(Provide(DIR_VIDEOS), home.GetPath().Append("New").value());
  // The variable is still honoured when a user-dirs file is present.
  EXPECT_EQ(Provide(DIR_DOCUMENTS), "/from-env");
}

TEST(BasePathProviderTest, ProcessPaths) {
  FilePath exe, exe_dir, temp;
  ASSERT_TRUE(BasePathProvider(FILE_EXE, &exe));
  ASSERT_TRUE(BasePathProvider(DIR_EXE, &exe_dir));
  // Ties the test to the name of the test binary; renaming that target means changing this string.
  EXPECT_EQ(exe.BaseName().value(), "base_unittests");
  EXPECT_EQ(exe.DirName(), exe_dir);
  ScopedEnvVarOverride tmpdir("TMPDIR", "/some/tmp");
  ASSERT_TRUE(BasePathProvider(DIR_TEMP, &temp));
  EXPECT_EQ(temp.value(), "/some/tmp");
}

// ---- The service ------------------------------------------------------------

// Providers stay registered for the life of the process, so each test uses
// its own key range and counts calls in storage that outlives the test.
struct ProviderLog {
  std::atomic<int> calls{0};
};

// Answers prefix/key, for example /older/5002, or declines every key but only_key when one is
// given. The call is counted before the decision, so a declined lookup shows up in the log too.
// Capturing the shared_ptr by value keeps the counter alive as long as the registered provider.
PathProvider CountingProvider(std::shared_ptr<ProviderLog> log, std::string prefix,
                              std::optional<int> only_key = std::nullopt) {
  return [log, prefix, only_key](int key, FilePath* result) {
    ++log->calls;
    if (only_key && key != *only_key) return false;
    *result = FilePath(prefix + "/" + std::to_string(key));
    return true;
  };
}

TEST(PathServiceTest, NewestProviderFirstAndAnswersCached) {
  auto older = std::make_shared<ProviderLog>();
  auto newer = std::make_shared<ProviderLog>();
  // The end of a range is exclusive: 5000 to 5010 covers 5009 but not 5010, as the last check
  // shows.
  PathService::RegisterProvider(CountingProvider(older, "/older"), 5000, 5010);
  PathService::RegisterProvider(CountingProvider(newer, "/newer", 5001), 5000, 5010);

  FilePath path;
  ASSERT_TRUE(PathService::Get(5001, &path));
  EXPECT_EQ(path.value(), "/newer/5001");
  // The newer provider declines 5002: the older one answers.
  ASSERT_TRUE(PathService::Get(5002, &path));
  EXPECT_EQ(path.value(), "/older/5002");
  // The newer provider was asked for both keys and declined one; the older one was asked only for
  // 5002.
  EXPECT_EQ(newer->calls, 2);
  EXPECT_EQ(older->calls, 1);

  // Both answers now come from the cache, including the one that took two providers to find, so
  // neither counter moves.
  ASSERT_TRUE(PathService::Get(5001, &path));
  ASSERT_TRUE(PathService::Get(5002, &path));
  EXPECT_EQ(newer->calls, 2);
  EXPECT_EQ(older->calls, 1);

  EXPECT_FALSE(PathService::Get(5010, &path));  // outside every range
}

TEST(PathServiceTest, OverrideBeatsProviderUntilRemoved) {
  ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  auto log = std::make_shared<ProviderLog>();
  PathService::RegisterProvider(CountingProvider(log, "/provided"), 5100, 5110);

  FilePath path;
  ASSERT_TRUE(PathService::Get(5100, &path));
  EXPECT_EQ(path.value(), "/provided/5100");

  // Neither of the two levels exists yet, so Override has to create the parent as well.
  FilePath target = temp.GetPath().Append("over/ride");
  ASSERT_TRUE(PathService::Override(5100, target));
  EXPECT_TRUE(DirectoryExists(target));  // Override creates the folder
  ASSERT_TRUE(PathService::Get(5100, &path));
  EXPECT_EQ(path, target);

  EXPECT_TRUE(PathService::RemoveOverrideForTests(5100));
  // The result tells whether there was an override to remove, so the second call returns false.
  EXPECT_FALSE(PathService::RemoveOverrideForTests(5100));
  ASSERT_TRUE(PathService::Get(5100, &path));
  EXPECT_EQ(path.value(), "/provided/5100");

  // A base key can be overridden too; a file key without creating anything.
  FilePath fake_exe = temp.GetPath().Append("not-created/exe");
  ASSERT_TRUE(PathService::OverrideAndCreateIfNeeded(FILE_EXE, fake_exe, true, false));
  EXPECT_EQ(PathService::CheckedGet(FILE_EXE), fake_exe);
  EXPECT_FALSE(PathExists(fake_exe.DirName()));
  // Overrides last for the whole process. Left in place, this one would give later lookups of
  // FILE_EXE a false path.
  EXPECT_TRUE(PathService::RemoveOverrideForTests(FILE_EXE));
  EXPECT_EQ(PathService::CheckedGet(FILE_EXE), ExecutablePath());

  // Three overrides that must be refused: a relative path, a folder that does not exist when
  // creation is off, and a default-constructed path.
  EXPECT_FALSE(PathService::OverrideAndCreateIfNeeded(5101, FilePath("relative"), true, false));
  EXPECT_FALSE(PathService::OverrideAndCreateIfNeeded(
      5101, temp.GetPath().Append("missing"), false, false));
  EXPECT_FALSE(PathService::Override(5101, FilePath()));
}

TEST(PathServiceTest, RelativeOverrideIsMadeAbsolute) {
  ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  FilePath original;
  ASSERT_TRUE(GetCurrentDirectory(&original));
  ASSERT_TRUE(SetCurrentDirectory(temp.GetPath()));
  bool overridden = PathService::Override(5200, FilePath("rel/dir"));
  // The result is kept and the working folder put back before the assertion, because a failing
  // ASSERT returns at once and would leave later tests in the wrong folder. It also means the
  // lookup below runs from the original folder, so the path must have been made absolute when
  // Override was called.
  ASSERT_TRUE(SetCurrentDirectory(original));
  ASSERT_TRUE(overridden);
  EXPECT_EQ(PathService::CheckedGet(5200), temp.GetPath().Append("rel/dir"));
  PathService::RemoveOverrideForTests(5200);
}

TEST(PathServiceTest, OverrideRefreshesDerivedAnswers) {
  // 5301 is derived from 5300 by a provider that asks the service itself.
  PathService::RegisterProvider(
      [](int key, FilePath* result) {
        if (key == 5300) {
          *result = FilePath("/base");
          return true;
        }
        FilePath base;
        // This call re-enters the service from inside a lookup, so providers have to be called in
        // a way that permits it, without holding a lock that Get would need again.
        if (!PathService::Get(5300, &base)) return false;
        *result = base.Append("derived");
        return true;
      },
      5300, 5302);
  // This first lookup also puts 5301 in the cache. Without it the test would not show that
  // changing 5300 discards an answer that was derived from it.
  EXPECT_EQ(PathService::CheckedGet(5301).value(), "/base/derived");

  ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  ASSERT_TRUE(PathService::Override(5300, temp.GetPath()));
  EXPECT_EQ(PathService::CheckedGet(5301), temp.GetPath().Append("derived"));
  PathService::RemoveOverrideForTests(5300);
  // Removing the override has to discard the derived answer just as setting it did.
  EXPECT_EQ(PathService::CheckedGet(5301).value(), "/base/derived");
}

TEST(PathServiceTest, CreatesMissingFolders) {
  ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  FilePath root = temp.GetPath();
  // Root is captured by value because the provider stays registered after this test's variables
  // are gone. Each key gets its own parent, so 5400 maps to k5400/sub and the cases cannot create
  // folders for one another.
  PathService::RegisterProvider(
      [root](int key, FilePath* result) {
        *result = root.Append("k" + std::to_string(key)).Append("sub");
        return true;
      },
      5400, 5403);

  FilePath path;
  ASSERT_TRUE(PathService::Get(5400, &path));
  EXPECT_FALSE(PathExists(path));  // plain Get only answers

  ASSERT_TRUE(PathService::GetAndCreate(5401, &path));
  EXPECT_TRUE(DirectoryExists(path));

  // Key 5400 has already been answered once, so the flag must also take effect for a path that is
  // known.
  PathService::SetCreateIfMissing(5400, true);
  ASSERT_TRUE(PathService::Get(5400, &path));
  EXPECT_TRUE(DirectoryExists(path));
  PathService::SetCreateIfMissing(5400, false);

  // A folder that cannot be created makes the lookup fail.
  ASSERT_TRUE(WriteFile(root.Append("k5402"), std::string_view("a file")));
  PathService::SetCreateIfMissing(5402, true);
  EXPECT_FALSE(PathService::Get(5402, &path));
  EXPECT_FALSE(PathService::GetAndCreate(5402, &path));
  PathService::SetCreateIfMissing(5402, false);
}

TEST(PathServiceTest, PeekFixesNothing) {
  ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  // Shared with the provider, so the test can change what the provider answers after it was
  // registered.
  auto name = std::make_shared<std::string>("first");
  const FilePath root = temp.GetPath();
  PathService::RegisterProvider(
      [root, name](int, FilePath* result) {
        *result = root.Append(*name);
        return true;
      },
      5500, 5501);
  // With creation switched on, a Peek that behaved like Get would leave a folder behind.
  PathService::SetCreateIfMissing(5500, true);

  // Neither created nor kept: a later change of what the provider reads
  // still counts for Get.
  FilePath path;
  ASSERT_TRUE(PathService::Peek(5500, &path));
  EXPECT_EQ(path, root.Append("first"));
  EXPECT_FALSE(PathExists(path));
  *name = "second";
  // Were the answer to Peek cached, this would still be first. Get asks the provider again, then
  // keeps second and creates the folder.
  ASSERT_TRUE(PathService::Get(5500, &path));
  EXPECT_EQ(path, root.Append("second"));
  EXPECT_TRUE(DirectoryExists(path));

  // Once Get has answered, Peek answers the same; an override wins.
  *name = "third";
  // The provider would now say third, but the answer kept by Get takes precedence.
  ASSERT_TRUE(PathService::Peek(5500, &path));
  EXPECT_EQ(path, root.Append("second"));
  ASSERT_TRUE(PathService::Override(5500, root.Append("moved")));
  ASSERT_TRUE(PathService::Peek(5500, &path));
  EXPECT_EQ(path, root.Append("moved"));
  EXPECT_FALSE(PathService::Peek(5501, &path));  // no provider
  PathService::RemoveOverrideForTests(5500);
  PathService::SetCreateIfMissing(5500, false);
}

TEST(PathServiceTest, CurrentFolderIsNeverCached) {
  ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  FilePath original = PathService::CheckedGet(DIR_CURRENT);
  ASSERT_TRUE(SetCurrentDirectory(temp.GetPath()));
  FilePath now = PathService::CheckedGet(DIR_CURRENT);
  // Restored before the comparisons, so that the last check also shows the answer following the
  // folder back.
  ASSERT_TRUE(SetCurrentDirectory(original));
  EXPECT_EQ(now, temp.GetPath());
  EXPECT_EQ(PathService::CheckedGet(DIR_CURRENT), original);
}

TEST(PathServiceTest, BaseKeysGoThroughTheService) {
  XdgEnvironment env("/svc-home", {{"XDG_CONFIG_HOME", "/svc-config"}});
  // Earlier lookups in this process may have cached base keys under the real environment, which
  // would hide the variables set above.
  PathService::ClearCacheForTests();
  EXPECT_EQ(PathService::CheckedGet(DIR_ROAMING_APP_DATA).value(), "/svc-config");
  EXPECT_EQ(PathService::CheckedGet(DIR_HOME).value(), "/svc-home");
  // Drops the /svc answers, which would otherwise outlive the environment they came from and reach
  // later tests.
  PathService::ClearCacheForTests();
}

}  // namespace
}  // namespace platform::base
