// The framework's own extension functions run directly (local storage, the
// runtime's update check), the local store's file, and document ids that
// name no document.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "browser/extensions/extension_api_names.h"
#include "browser/extensions/extension_function_dispatcher.h"
#include "browser/extensions/extension_messaging_delegate.h"
#include "browser/extensions/framework_functions.h"
#include "browser/extensions/session_extension_system.h"
#include "browser/session_context.h"
#include "common/app_paths.h"
#include "platform/base/command_line.h"
#include "platform/base/file_util.h"
#include "platform/base/json.h"
#include "platform/base/path_service.h"
#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/extension_function.h"
#include "platform/extensions/runtime_api_delegate.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace extensions = platform::extensions;

// Gives each test a temporary session data folder, a small unpacked extension loaded from disk and
// a registry holding the framework's functions.
class ExtensionApiTest : public ::testing::Test {
 protected:
  ExtensionApiTest() {
    // The command line belongs to the process, while the fixture is built anew for each test, so
    // only the first one to find it missing sets it up.
    if (!base::CommandLine::InitializedForCurrentProcess()) {
      const char* argv[] = {"browser_unittests"};
      base::CommandLine::Init(1, argv);
    }
    CHECK(user_data_.CreateUniqueTempDir());
    // Set before the first Call makes a session context, so that the context finds the temporary
    // folder and not the real one.
    base::PathService::Override(DIR_SESSION_DATA, user_data_.GetPath());
    CHECK(folder_.CreateUniqueTempDir());
    const base::FilePath root = base::MakeAbsoluteFilePath(folder_.GetPath());
    CHECK(base::WriteFile(root.Append("manifest.json"),
                          R"({"manifest_version": 3, "name": "Store", "version": "1"})"));
    std::string error;
    extension_ = extensions::LoadExtensionFromFolder(root, extensions::ManifestLocation::kUnpacked,
                                                     0, &error);
    CHECK(extension_) << error;
    RegisterFrameworkFunctions(registry_);
  }
  // The contexts go first, while the folder override is still in place. The temporary folders are
  // members, so they are deleted only after this body has run.
  ~ExtensionApiTest() override {
    SessionContext::DestroyAll();
    base::PathService::RemoveOverrideForTests(DIR_SESSION_DATA);
    extensions::SetRuntimeApiDelegateFactory(nullptr);
  }

  // Runs `name` with the JSON arguments; the one answer it gave.
  extensions::ResponseValue Call(const std::string& name, const std::string& args) {
    // A new function object is made for each call, and a name the registry lacks stops the test.
    // The answer must arrive before Start returns: the callback writes to locals of this method,
    // and the count is checked right after.
    std::shared_ptr<extensions::ExtensionFunction> function = registry_.Create(name);
    CHECK(function) << name;
    std::optional<base::Value> parsed = base::JSONReader::ReadValue(args);
    CHECK(parsed && parsed->is_list());
    extensions::FunctionCaller caller;
    caller.context = SessionContext::FromPartition("", false);
    int answers = 0;
    extensions::ResponseValue answer;
    function->SetUp(name, std::move(*parsed->GetIfList()), extension_, caller,
                    [&](const extensions::ResponseValue& value) {
                      ++answers;
                      // The callback gets a const reference, so the results are cloned to outlive
                      // it.
                      answer = extensions::ResponseValue{value.kind, value.results.Clone(), value.error};
                    });
    function->Start();
    EXPECT_EQ(answers, 1) << name;
    return answer;
  }

  // Declared first, so it is built before the other members and destroyed after them.
  base::SingleThreadTaskExecutor executor_;
  base::ScopedTempDir user_data_;
  base::ScopedTempDir folder_;
  std::shared_ptr<const extensions::Extension> extension_;
  extensions::ExtensionFunctionRegistry registry_;
};

using Kind = extensions::ResponseValue::Kind;

// Walks one store through set, get, an oversized set, bad arguments and clear. The steps build on
// each other, since later reads expect what the first set left behind.
TEST_F(ExtensionApiTest, LocalStorageKeepsWithinItsQuotaAndRefusesBadKeys) {
  EXPECT_EQ(Call("storage.local.set", R"([{"a": 1, "b": [2]}])").kind, Kind::kNoResult);
  extensions::ResponseValue got = Call("storage.local.get", R"([["a", "missing"]])");
  ASSERT_EQ(got.kind, Kind::kResults);
  // A missing key is left out of the answer, not given as null; "b" is stored but was not asked
  // for, so it is absent too.
  EXPECT_EQ(got.results[0], base::Value(*base::JSONReader::ReadValue(R"({"a": 1})")));
  // Past the quota: refused whole, nothing of it kept.
  const std::string big(kApiLocalStoreQuotaBytes, 'x');
  // The value alone has as many characters as the quota has bytes, so its key and "c" push the
  // call past it. "c" would fit by itself, and the next read shows that it was not kept either.
  extensions::ResponseValue full = Call("storage.local.set", "[{\"c\": 1, \"big\": \"" + big + "\"}]");
  EXPECT_EQ(full.kind, Kind::kError);
  EXPECT_EQ(full.error, kApiStorageQuotaError);
  // Null in place of keys asks for everything stored.
  got = Call("storage.local.get", "[null]");
  EXPECT_EQ(got.results[0], base::Value(*base::JSONReader::ReadValue(R"({"a": 1, "b": [2]})")));
  struct Case {
    const char* name;
    const char* args;
  } refused[] = {
      {"storage.local.get", "[5]"},
      {"storage.local.remove", "[]"},
      {"storage.local.remove", R"([{"a": 1}])"},
      {"storage.local.set", R"(["text"])"},
  };
  // In order: a number as the key, no key at all, a dictionary where remove wants keys, and text
  // where set wants a dictionary. These end as bad arguments, a different kind from the quota's
  // error.
  for (const Case& c : refused)
    EXPECT_EQ(Call(c.name, c.args).kind, Kind::kBadArguments) << c.name << " " << c.args;
  EXPECT_EQ(Call("storage.local.clear", "[]").kind, Kind::kNoResult);
  // No argument also reads everything, which after the clear is an empty dictionary, not a missing
  // result.
  EXPECT_EQ(Call("storage.local.get", "[]").results[0], base::Value(base::Value::Dict()));
}

// Works on LocalValueStore directly, without a session or an extension.
TEST_F(ExtensionApiTest, TheStoreFileIsReplacedWholeAndACorruptOneReadsEmpty) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath folder = dir.GetPath().Append("store");
  LocalValueStore store(folder);
  EXPECT_TRUE(store.values().empty());
  base::Value::Dict values;
  values.Set("k", "v");
  ASSERT_TRUE(store.Replace(values.Clone()));
  // A second store on the same folder has only the file to read from, so equal values prove that
  // Replace wrote them to disk.
  EXPECT_EQ(LocalValueStore(folder).values(), values);
  ASSERT_TRUE(base::WriteFile(folder.Append(kApiLocalStoreFileName), "{not json"));
  EXPECT_TRUE(LocalValueStore(folder).values().empty());
  // A folder that cannot be made: the write fails and the values stay.
  const base::FilePath blocked = dir.GetPath().Append("file");
  // A plain file stands where the parent folder would have to be, so "file/store" cannot be
  // created whatever rights the test runs with.
  ASSERT_TRUE(base::WriteFile(blocked, "x"));
  LocalValueStore unwritable(blocked.Append("store"));
  EXPECT_FALSE(unwritable.Replace(values.Clone()));
  EXPECT_TRUE(unwritable.values().empty());
}

// A delegate whose update check never answers.
class SilentDelegate : public extensions::RuntimeApiDelegate {
 public:
  void ReloadExtension(const std::string&) override {}
  // Returns true but drops the callback, so a function that waited for it would never answer and
  // Call would count 0 answers.
  bool CheckForUpdates(const std::string&, UpdateCheckCallback) override { return true; }
  void OpenURL(const std::string&) override {}
  bool GetPlatformInfo(extensions::PlatformInfo* info) override {
    info->os = 3;
    return true;
  }
  bool RestartDevice(std::string*) override { return false; }
};

// Installs a delegate that says a check has started, then expects the function to report no update
// within the same call.
TEST_F(ExtensionApiTest, TheUpdateCheckAnswersAtOnceWhateverTheDelegateDoes) {
  extensions::SetRuntimeApiDelegateFactory(
      [](platform::content::BrowserContext*) { return std::make_unique<SilentDelegate>(); });
  extensions::ResponseValue update = Call("runtime.requestUpdateCheck", "[]");
  ASSERT_EQ(update.kind, Kind::kResults);
  EXPECT_EQ(*update.results[0].GetDict().FindString(kApiUpdateStatusKey), kApiUpdateStatusNoUpdate);
  extensions::ResponseValue info = Call("runtime.getPlatformInfo", "[]");
  ASSERT_EQ(info.kind, Kind::kResults);
  // 3 is the value SilentDelegate fills in, so the number must have come through the delegate.
  EXPECT_EQ(info.results[0].GetDict().FindInt(kApiPlatformOsKey), 3);
  extensions::SetRuntimeApiDelegateFactory(nullptr);
  // With the factory gone the next call finds no delegate and ends in an error, although the call
  // before it succeeded.
  EXPECT_EQ(Call("runtime.getPlatformInfo", "[]").error, kApiRuntimeUnavailableError);
}

// Asks for the delegate twice to show that one object is shared, then passes it a null page and
// the tab id -1, which must give nothing back.
TEST(ExtensionMessagingDelegateTest, NoPageNoTabAndNoConnectionsFromMemorySessions) {
  ExtensionMessagingDelegate* delegate = ExtensionApiClient::Get()->GetMessagingDelegate();
  EXPECT_EQ(delegate, ExtensionApiClient::Get()->GetMessagingDelegate());
  EXPECT_FALSE(delegate->GetTabInformation(nullptr));
  EXPECT_EQ(delegate->GetWebContentsByTabId(-1), nullptr);
  EXPECT_FALSE(delegate->GetReceiverForTab(nullptr, -1, ""));
  EXPECT_FALSE(delegate->HasNativeMessageReceiver());
  int answers = 0;
  // Starts as true so that the false checked below can only come from the callback, which has to
  // run before the query returns.
  bool allowed = true;
  delegate->QueryIncognitoConnectability([&](bool answer) {
    ++answers;
    allowed = answer;
  });
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(allowed);
}

}  // namespace
}  // namespace brivanel
