// The extension API functions the runtime implements, called directly as
// the dispatcher calls them (SetUp, Start), and the delegates and tables
// the extensions framework asks of the runtime.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/extensions/api/api_names.h"
#include "browser/extensions/api/inert_functions.h"
#include "browser/extensions/api/tabs/tabs_functions.h"
#include "browser/extensions/api/viewer/viewer_functions.h"
#include "browser/extensions/component_resource_names.h"
#include "browser/extensions/component_resource_table.h"
#include "browser/extensions/extension_function_provider.h"
#include "browser/extensions/extension_host_client.h"
#include "browser/extensions/extension_names.h"
#include "browser/extensions/extension_runtime_delegate.h"
#include "platform/base/run_loop.h"
#include "platform/base/strings.h"
#include "platform/base/test_task_runner.h"
#include "platform/base/thread_pool.h"
#include "platform/content/frame_tree.h"
#include "platform/content/names.h"
#include "platform/content/navigation_controller.h"
#include "platform/content/navigation_entry.h"
#include "platform/content/render_process_host.h"
#include "platform/content/scripted_renderer.h"
#include "platform/content/web_contents.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/extension_function.h"
#include "platform/extensions/runtime_api_delegate.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace content = platform::content;
namespace extensions = platform::extensions;
using extensions::ResponseValue;

// `extra` is pasted in just before the manifest's closing brace, so it must start with a comma, as
// in `, "permissions": ["tabs"]`. The manifest is parsed from this text, not read from a folder.
std::shared_ptr<const extensions::Extension> MakeExtension(const std::string& extra = "") {
  std::string error;
  auto manifest = extensions::ParseManifestText(
      R"({"manifest_version": 3, "name": "N", "version": "1")" + extra + "}", &error);
  EXPECT_TRUE(manifest) << error;
  auto extension = extensions::Extension::Create(base::FilePath("/x"),
                                                 extensions::ManifestLocation::kUnpacked,
                                                 std::move(*manifest), 0, &error);
  EXPECT_TRUE(extension) << error;
  return extension;
}

// Runs one call; the answer it gave at once (none when it gave none).
std::optional<ResponseValue> Call(std::shared_ptr<extensions::ExtensionFunction> function,
                                  base::Value::List args,
                                  std::shared_ptr<const extensions::Extension> extension = nullptr,
                                  extensions::FunctionCaller caller = {}) {
  // Stays empty when the function does not answer during Start, which is why callers assert on it
  // before looking inside. No answer is allowed here, but two are not. The callback refers to
  // these locals, so it must not run after this function has returned.
  std::optional<ResponseValue> answer;
  int answers = 0;
  function->SetUp("test", std::move(args), std::move(extension), caller,
                  [&](const ResponseValue& value) {
                    ++answers;
                    answer = ResponseValue{value.kind, value.results.Clone(), value.error};
                  });
  function->Start();
  EXPECT_LE(answers, 1);
  return answer;
}

// Turns each value into a base::Value and appends them from left to right, so Args("a", "b") is a
// list of two strings and Args() an empty list, which stands for a call without arguments.
template <typename... T>
base::Value::List Args(T&&... values) {
  base::Value::List list;
  (list.Append(base::Value(std::forward<T>(values))), ...);
  return list;
}

// Checks the name table for repeats and then the registry against it, so a function added to one
// but not the other is noticed.
TEST(ExtensionFunctionTable, EveryNameOnceAndTheRuntimesOwnRegisteredInTableOrder) {
  std::set<std::string_view> names;
  std::set<int> histograms;
  for (const auto& row : kRegisteredFunctionNames) {
    // insert gives false in `second` when the value is already in the set, so a repeated name or
    // histogram value fails at its own row.
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_TRUE(histograms.insert(row.histogram_value).second) << row.name;
  }
  extensions::ExtensionFunctionRegistry registry;
  ExtensionFunctionProvider::RegisterFunctions(registry);
  for (const auto& row : kRegisteredFunctionNames) {
    const auto* entry = registry.Find(std::string(row.name));
    ASSERT_TRUE(entry) << row.name;
    EXPECT_EQ(entry->histogram_value, row.histogram_value);
    EXPECT_TRUE(registry.Create(std::string(row.name))) << row.name;
  }
  // Each row was found above and no name repeats, so equal counts mean that the registry holds
  // nothing beyond the table.
  EXPECT_EQ(registry.Names().size(), kRegisteredFunctionNames.size());
}

// Runs each entry of the inert table once without arguments and once with three of mixed types;
// both passes must give the same fixed answer.
TEST(InertFunctions, AnswerAtOnceWithTheirFixedValueWhateverTheArguments) {
  extensions::ExtensionFunctionRegistry registry;
  ExtensionFunctionProvider::RegisterFunctions(registry);
  for (const InertFunctionEntry& inert : kInertFunctions) {
    for (int with_args = 0; with_args < 2; ++with_args) {
      // The function is created afresh for each pass, as one object serves one call.
      auto answer = Call(registry.Create(std::string(inert.function.name)),
                         with_args ? Args(1, "x", true) : Args());
      ASSERT_TRUE(answer) << inert.function.name;
      using A = InertExtensionFunction::Answer;
      // Handled before the switch because such an answer has no first result to look at.
      if (inert.answer == A::kNoResult) {
        EXPECT_EQ(answer->kind, ResponseValue::Kind::kNoResult) << inert.function.name;
        continue;
      }
      ASSERT_EQ(answer->kind, ResponseValue::Kind::kResults) << inert.function.name;
      ASSERT_EQ(answer->results.size(), 1u);
      const base::Value& result = answer->results[0];
      // Each value is compared with its type: false, empty text, an empty list and an empty
      // dictionary are four different answers, and a script can tell them apart.
      switch (inert.answer) {
        case A::kFalse: EXPECT_EQ(result, base::Value(false)); break;
        case A::kEmptyText: EXPECT_EQ(result, base::Value(std::string())); break;
        case A::kEmptyList: EXPECT_EQ(result, base::Value(base::Value::List())); break;
        case A::kEmptyDictionary: EXPECT_EQ(result, base::Value(base::Value::Dict())); break;
        // Not reached, since the `continue` above takes this kind; it is listed so that the switch
        // names it along with the others.
        case A::kNoResult: break;
      }
    }
  }
}

TEST(ExtensionRuntimeDelegate, UpdateCheckAnswersAtOnceAndRestartRefuses) {
  // Gives this thread a task executor, which the RunLoop further down needs.
  base::SingleThreadTaskExecutor executor;
  ExtensionRuntimeDelegate::Install();
  std::unique_ptr<extensions::RuntimeApiDelegate> delegate =
      extensions::CreateRuntimeApiDelegate(nullptr);
  ASSERT_TRUE(delegate);
  bool replied = false;
  // False says that no check was started, so no reply may follow. The loop is run until idle
  // before `replied` is read, to catch a callback that was posted instead of run directly.
  EXPECT_FALSE(delegate->CheckForUpdates("id", [&](bool) { replied = true; }));
  base::RunLoop().RunUntilIdle();
  EXPECT_FALSE(replied);
  std::string error;
  EXPECT_FALSE(delegate->RestartDevice(&error));
  EXPECT_EQ(error, kRestartDeviceError);
  // This machine is recognised.
  extensions::PlatformInfo info;
  EXPECT_TRUE(delegate->GetPlatformInfo(&info));
  // Only checked to be other than 0, the value left for an unknown name, because the real values
  // depend on the machine running the test.
  EXPECT_NE(info.os, 0);
  EXPECT_NE(info.arch, 0);
  EXPECT_NE(info.nacl_arch, 0);
  // Reloading in a context without an extension system does nothing.
  delegate->ReloadExtension("id");
  // The factory is shared by the whole process, so it is removed again for the tests that run
  // after this one.
  extensions::SetRuntimeApiDelegateFactory(nullptr);
}

// The fields are filled in the order os, arch, nacl_arch, and filling ends at the first name that
// is not known. For linux, sparc, x86-64 the os becomes 5 and the call fails at sparc, so
// nacl_arch stays 0 although x86-64 is a known name. With arm64 both os and arch are filled, 5 and
// 2, and only the last is missing. The caller can therefore see a partly filled structure along
// with false.
TEST(ExtensionRuntimeDelegate, PlatformInformationStopsAtTheFirstUnknownName) {
  struct Case {
    const char* os;
    const char* arch;
    const char* nacl;
    bool ok;
    extensions::PlatformInfo filled;
  } cases[] = {
      {"linux", "x86-64", "x86-64", true, {5, 4, 3}},
      {"mac", "arm", "arm", true, {1, 1, 1}},
      {"linux", "sparc", "x86-64", false, {5, 0, 0}},
      {"linux", "arm64", "arm64", false, {5, 2, 0}},
      {"beos", "x86-64", "x86-64", false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    extensions::PlatformInfo info;
    EXPECT_EQ(ExtensionRuntimeDelegate::FillPlatformInfo(c.os, c.arch, c.nacl, &info), c.ok) << c.arch;
    EXPECT_EQ(info.os, c.filled.os);
    EXPECT_EQ(info.arch, c.filled.arch);
    EXPECT_EQ(info.nacl_arch, c.filled.nacl_arch) << c.arch;
  }
}

// Covers the addresses the delegate builds and the launch it records, for an extension with a
// local start page and no update address.
TEST(ExtensionManagementDelegate, IconUrlsLaunchesAndUpdateUrl) {
  auto extension = MakeExtension(R"(, "app": {"launch": {"local_path": "main.html"}})");
  ASSERT_TRUE(extension);
  ExtensionManagementDelegate delegate;
  base::Url plain = delegate.GetIconUrl(*extension, 48, 1, false);
  base::Url gray = delegate.GetIconUrl(*extension, 16, 0, true);
  EXPECT_TRUE(plain.is_valid());
  // The path is the id, then the size, then the match value: 48 and 1 here, 16 and 0 for the gray
  // one. The suffix appears only when the last argument is true.
  EXPECT_EQ(plain.spec(), std::string(kIconUrlPrefix) + extension->id() + "/48/1");
  EXPECT_EQ(gray.spec(),
            std::string(kIconUrlPrefix) + extension->id() + "/16/0" + std::string(kIconUrlGrayscaleSuffix));
  EXPECT_TRUE(delegate.GetEffectiveUpdateUrl(*extension).is_empty());
  EXPECT_EQ(delegate.GetFullLaunchUrl(*extension).spec(), extension->GetResourceUrl("main.html"));
  // The list of launches is shared and may already hold entries from earlier tests, so the check
  // is for one more than before and not for a fixed size.
  size_t before = ExtensionManagementDelegate::RecordedLaunches().size();
  EXPECT_TRUE(delegate.LaunchAppFunctionDelegate(*extension));
  ASSERT_EQ(ExtensionManagementDelegate::RecordedLaunches().size(), before + 1);
  EXPECT_EQ(ExtensionManagementDelegate::RecordedLaunches().back().launch_kind, kAppLaunchKind);
  EXPECT_TRUE(delegate.CreateEnablePrompt());
}

// The permission for audio opens audio alone: the same extension is refused video. An extension
// without permissions and a null extension are refused as well, so the check must cope with null.
TEST(ExtensionBackgroundHostDelegate, MediaAccessIsTheChecksOwnAnswer) {
  auto none = MakeExtension();
  auto audio = MakeExtension(R"(, "permissions": ["audioCapture"])");
  using T = content::MediaStreamType;
  EXPECT_FALSE(ExtensionBackgroundHostDelegate::CheckMediaAccessPermission(none.get(), T::kDeviceAudioCapture));
  EXPECT_TRUE(ExtensionBackgroundHostDelegate::CheckMediaAccessPermission(audio.get(), T::kDeviceAudioCapture));
  EXPECT_FALSE(ExtensionBackgroundHostDelegate::CheckMediaAccessPermission(audio.get(), T::kDeviceVideoCapture));
  EXPECT_FALSE(ExtensionBackgroundHostDelegate::CheckMediaAccessPermission(nullptr, T::kDeviceAudioCapture));
}

// Goes through the table as it starts, after entries are added, and when asked for an extension's
// file. The steps share one table and one `id`, so their order matters: later expectations rely on
// the ids 7 and 8 set midway.
TEST(ComponentResourceTable, GeneratedFilesLoseTheirFolderAndLaterEntriesWin) {
  ComponentResourceTable table(base::FilePath("/opt/app/resources"));
  const std::string generated = std::string(kGeneratedFilesFolder) + "/dvw/strings.js";
  const std::string page = "dvw/index.html";
  int id = 0;
  // The lookup joins the folder, taken relative to the resources directory, with the file name:
  // "/opt/app/resources/dvw" and "strings.js" become the key "dvw/strings.js".
  EXPECT_TRUE(table.IsComponentResource(base::FilePath("/opt/app/resources/dvw"),
                                        base::FilePath("strings.js"), &id));
  EXPECT_EQ(id, kViewerStringsResourceId);
  EXPECT_TRUE(table.IsComponentResource(base::FilePath("/opt/app/resources/dvw"),
                                        base::FilePath("index.html"), &id));
  EXPECT_EQ(id, kViewerPageResourceId);
  ComponentResourceEntry again[] = {{generated.c_str(), 7}, {page.c_str(), 8}};
  // Both paths are already in the table, so this replaces their ids. The first is given with the
  // generated folder in front and still lands on "dvw/strings.js", as that prefix is taken off
  // before the entry is stored.
  table.AddResourceEntries(again, 2);
  EXPECT_EQ(table.path_table().at("dvw/strings.js"), 7);
  EXPECT_EQ(table.path_table().at(page), 8);
  // A name that only starts with the folder's text is not under it.
  std::string sibling = std::string(kGeneratedFilesFolder) + "x/a.js";
  ComponentResourceEntry near[] = {{sibling.c_str(), 9}};
  table.AddResourceEntries(near, 1);
  // Stored under its full name, because the prefix counts only when a path separator follows it.
  // Comparing bare text would have cut into the name.
  EXPECT_EQ(table.path_table().at(sibling), 9);

  // An unpacked extension's folder lies outside the resources directory.
  EXPECT_TRUE(table.GetBundleResourcePath(base::Url("extension-bundle://abc/index.html"),
                                          base::FilePath("/home/u/ext"), &id)
                  .empty());
  // `id` still held the page's id from the lookup above, so 0 shows that a failed lookup resets it
  // and does not leave the old value.
  EXPECT_EQ(id, 0);
  EXPECT_EQ(table.GetBundleResourcePath(base::Url("extension-bundle://abc/index.html"),
                                        base::FilePath("/opt/app/resources/dvw"), &id)
                .value(),
            "index.html");
  // 8 and not the id the table started with: the entry added above is the one found.
  EXPECT_EQ(id, 8);
  EXPECT_TRUE(table.GetBundleResourcePath(base::Url("extension-bundle://abc/other.html"),
                                          base::FilePath("/opt/app/resources/dvw"), &id)
                  .empty());
  // The folder is right this time but the file is not in the table; the result is the same empty
  // path and an id set back to 0.
  EXPECT_EQ(id, 0);
  const auto* replacements = table.GetTemplateReplacements(kBuiltInComponentId);
  ASSERT_TRUE(replacements);
  EXPECT_EQ(replacements->at(std::string(kViewerStrings[0].first)), kViewerStrings[0].second);
  // A component without replacements gets a null pointer, so callers have to test it before use.
  EXPECT_FALSE(table.GetTemplateReplacements("other"));
}

// Tries the built-in component, another valid number and a value of the wrong type.
TEST(ComponentStringsFunction, TheBuiltInComponentsStringsAndTheLocaleDefaults) {
  auto viewer = Call(std::make_shared<GetComponentStringsFunction>(), Args(kBuiltInComponentValue));
  ASSERT_TRUE(viewer);
  ASSERT_EQ(viewer->kind, ResponseValue::Kind::kResults);
  const base::Value::Dict& strings = viewer->results[0].GetDict();
  EXPECT_EQ(*strings.FindString(kViewerStrings[1].first), kViewerStrings[1].second);
  EXPECT_TRUE(strings.FindBool(kViewerAnnotationsKey).value_or(false));
  EXPECT_TRUE(strings.FindString(kLanguageKey));
  EXPECT_TRUE(strings.FindString(kTextDirectionKey));
  auto other = Call(std::make_shared<GetComponentStringsFunction>(), Args(0));
  ASSERT_TRUE(other);
  // Another component is not an error: it still gets two entries, where the built-in one gets its
  // strings besides the language and the text direction.
  EXPECT_EQ(other->results[0].GetDict().size(), 2u);
  // The text "2" is not converted to a number; the wrong type makes the arguments bad.
  auto bad = Call(std::make_shared<GetComponentStringsFunction>(), Args("2"));
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->kind, ResponseValue::Kind::kBadArguments);
}

// Pairs each function with arguments it accepts or refuses, then checks the title function when no
// page is behind the call.
TEST(ViewerFunctions, LocalFileAccessIsFalseAndArgumentsAreChecked) {
  struct Case {
    std::shared_ptr<extensions::ExtensionFunction> function;
    base::Value::List args;
    ResponseValue::Kind kind;
  };
  // An initializer list could only copy its elements; push_back lets each case be moved in along
  // with its argument list.
  std::vector<Case> cases;
  cases.push_back({std::make_shared<ViewerLocalFileAccessFunction>(), Args("https://example.com/"),
                   ResponseValue::Kind::kResults});
  cases.push_back({std::make_shared<ViewerLocalFileAccessFunction>(), Args(3),
                   ResponseValue::Kind::kBadArguments});
  cases.push_back({std::make_shared<ViewerFalseFunction>(), Args(), ResponseValue::Kind::kResults});
  cases.push_back({std::make_shared<ViewerCheckedFalseFunction>(), Args("feature"),
                   ResponseValue::Kind::kResults});
  cases.push_back({std::make_shared<ViewerCheckedFalseFunction>(), Args(),
                   ResponseValue::Kind::kBadArguments});
  for (Case& c : cases) {
    auto answer = Call(c.function, std::move(c.args));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, c.kind);
    // Refused calls carry no result to look at, so the value is compared only for the accepted
    // ones.
    if (c.kind == ResponseValue::Kind::kResults) {
      EXPECT_EQ(answer->results[0], base::Value(false));
    }
  }
  // No frame behind the caller: the error text.
  auto gone = Call(std::make_shared<ViewerSetTitleFunction>(), Args("t"));
  ASSERT_TRUE(gone);
  // The argument is valid here, so the failure is an error with a text and not bad arguments; that
  // kind is kept for a wrong call or a refused page.
  EXPECT_EQ(gone->kind, ResponseValue::Kind::kError);
  EXPECT_EQ(gone->error, kViewerNoPageError);
}

// The leading slash makes no difference: "/a/b.html" gives the same address as "a/b.html".
TEST(ExtensionGetUrlFunction, AnswersTheResourceUrl) {
  auto extension = MakeExtension();
  auto answer = Call(std::make_shared<ExtensionGetUrlFunction>(), Args("/a/b.html"), extension);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->results[0].GetString(), extension->GetResourceUrl("a/b.html"));
}

// A page in a scripted renderer: the set-title call comes from its frame.
class ViewerPageTest : public ::testing::Test {
 protected:
  // The renderer factory is replaced before the WebContents is created, so that the page loads in
  // the scripted renderer, and the former one is kept for TearDown. The script is stored under the
  // exact address that is then loaded.
  void Load(const char* url) {
    old_ = content::RenderProcessHost::SetRendererBackendFactory(renderers_.GetFactory());
    renderers_.SetScript(url, content::DocumentScript());
    contents_ = content::WebContents::Create(content::WebContents::CreateParams(nullptr));
    ASSERT_TRUE(contents_->GetController().LoadURL(base::Url(url), content::Referrer(),
                                                   content::kPageTransitionTyped, ""));
    // Loading finishes through posted tasks, so the loop is run again and again until the page is
    // done. The limit of 200 rounds keeps a page that never finishes from hanging the test.
    for (int i = 0; i < 200 && contents_->IsLoading(); ++i) base::RunLoop().RunUntilIdle();
    ASSERT_TRUE(contents_->GetPrimaryMainFrame());
  }
  // Uses a thread pool that is already running, or starts one with two threads and notes that it
  // belongs to this test.
  void SetUp() override {
    if (!base::ThreadPool::Get()) {
      base::ThreadPool::StartDefault(2);
      own_pool_ = true;
    }
  }
  // The page goes first, while the renderer factory and the threads it may use still exist. The
  // pool is shut down last, and only if SetUp started it, so a pool shared with other tests stays
  // up.
  void TearDown() override {
    contents_.reset();
    if (old_) content::RenderProcessHost::SetRendererBackendFactory(std::move(old_));
    if (own_pool_) base::ThreadPool::ShutdownDefault();
  }
  // Names the frame by its process id and routing id instead of a pointer, which is how an
  // extension call says where it came from. Load must have run, since the frame is read from the
  // page.
  extensions::FunctionCaller CallerOfMainFrame() {
    extensions::FunctionCaller caller;
    content::RenderFrameHost* frame = contents_->GetPrimaryMainFrame();
    caller.process_id = frame->GetProcess()->GetID();
    caller.frame_routing_id = frame->GetRoutingID();
    return caller;
  }

  // Declared first, so that it is there before the other members and outlasts them.
  base::TestThreadEnvironment env_;
  bool own_pool_ = false;
  content::ScriptedRendererFactory renderers_;
  content::RendererBackendFactory old_;
  std::unique_ptr<content::WebContents> contents_;
};

// The argument is a proper one, yet the answer is bad arguments: the page is HTML and not the
// viewer's document type. The title is compared with the one read before the call, so the refusal
// must come before a change is made.
TEST_F(ViewerPageTest, SetTitleFromAnotherPageTypeIsRefusedAndChangesNothing) {
  Load("data:text/html,<title>Kept</title>");
  ASSERT_NE(contents_->GetContentsMimeType(), kViewerDocumentType);
  const std::u16string before = contents_->GetTitle();
  auto answer = Call(std::make_shared<ViewerSetTitleFunction>(), Args("Taken"), nullptr,
                     CallerOfMainFrame());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, ResponseValue::Kind::kBadArguments);
  EXPECT_EQ(contents_->GetTitle(), before);
}

// The address declares the PDF type, and its %25 decodes to a percent sign, so the body reads
// "%PDF-1.4". With the document type now right, the same kind of call succeeds and the title can
// be read back from the page at once.
TEST_F(ViewerPageTest, SetTitleFromTheViewersDocumentSetsTheEntrysTitle) {
  Load("data:application/pdf,%25PDF-1.4");
  ASSERT_EQ(contents_->GetContentsMimeType(), kViewerDocumentType);
  auto answer = Call(std::make_shared<ViewerSetTitleFunction>(), Args("Report"), nullptr,
                     CallerOfMainFrame());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, ResponseValue::Kind::kNoResult);
  EXPECT_EQ(contents_->GetTitle(), u"Report");
  // Two arguments do not parse.
  auto bad = Call(std::make_shared<ViewerSetTitleFunction>(), Args("a", "b"), nullptr,
                  CallerOfMainFrame());
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->kind, ResponseValue::Kind::kBadArguments);
}

TEST(TabsRules, TitleWildcards) {
  struct Case {
    const char16_t* text;
    const char16_t* pattern;
    bool match;
  } cases[] = {
      {u"Hello world", u"Hello*", true}, {u"Hello world", u"*world", true},
      {u"Hello world", u"H?llo w*d", true}, {u"Hello", u"H?llo?", false},
      {u"Hello", u"*", true},           {u"", u"*", true},
      {u"", u"?", false},               {u"abc", u"a*b*c*", true},
      {u"abd", u"a*c", false},          {u"Grüße", u"Gr??e", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tabs::MatchesWildcard(c.text, c.pattern), c.match)
        << base::UTF16ToUTF8(c.text) << " ~ " << base::UTF16ToUTF8(c.pattern);
}

// Checks which addresses an extension may send a tab to, which error each refusal gives, and how
// text that is not an address is resolved.
TEST(TabsRules, NavigationUrlsRefusedInOrder) {
  auto plain = MakeExtension();
  auto devtools = MakeExtension(R"(, "permissions": ["devtools"])");
  // The result is a variant of an error text or the address to load. The lambda returns the text,
  // or an empty string when the address was accepted.
  auto error = [](const std::string& text, const extensions::Extension* extension) {
    auto result = tabs::PrepareNavigationUrl(text, extension, nullptr);
    const std::string* error = std::get_if<std::string>(&result);
    return error ? *error : std::string();
  };
  EXPECT_EQ(error("javascript:alert(1)", plain.get()), kScriptUrlError);
  EXPECT_EQ(error("engine://crash", plain.get()), kNotAllowedError);
  // The bare form above and the one with a trailing slash are both refused, while the settings
  // page of the same scheme passes: the host decides, not the scheme alone.
  EXPECT_EQ(error("engine://quit/", plain.get()), kNotAllowedError);
  EXPECT_EQ(error("engine://settings/", plain.get()), "");
  EXPECT_EQ(error("devtools://devtools/frontend/index.html", plain.get()), kDevToolsUrlError);
  // The very address refused one line earlier passes for the extension that holds the devtools
  // permission.
  EXPECT_EQ(error("devtools://devtools/frontend/index.html", devtools.get()), "");
  EXPECT_EQ(error("engine-untrusted://x/", plain.get()), kUntrustedPageUrlError);
  EXPECT_EQ(error("file:///etc/passwd", plain.get()), kFileUrlError);
  EXPECT_EQ(error("https://example.com/", plain.get()), "");
  // Not a URL: a path of the extension.
  auto relative = tabs::PrepareNavigationUrl("page.html", plain.get(), nullptr);
  // Checked first because std::get throws when the variant holds the error text instead.
  ASSERT_TRUE(std::holds_alternative<base::Url>(relative));
  EXPECT_EQ(std::get<base::Url>(relative).spec(), plain->GetResourceUrl("page.html"));
  // Without an extension to resolve it against, it stays invalid.
  EXPECT_EQ(error("page.html", nullptr),
            base::StringPrintf(std::string(kInvalidUrlErrorFormat).c_str(), "page.html"));
}

// Keeps two questions apart: whether an extension was granted a host, and whether a page is closed
// to extensions in general.
TEST(TabsRules, HostPermissionsAndRestrictedPages) {
  auto hosts = MakeExtension(R"(, "host_permissions": ["https://*.example.com/*"])");
  auto tabs_permission = MakeExtension(R"(, "permissions": ["tabs"])");
  // The pattern's leading `*.` takes in the subdomain "a.example.com"; example.org lies outside
  // it.
  EXPECT_TRUE(tabs::HasHostPermission(hosts.get(), base::Url("https://a.example.com/x")));
  EXPECT_FALSE(tabs::HasHostPermission(hosts.get(), base::Url("https://example.org/")));
  // The tabs permission names no host, so it grants none.
  EXPECT_FALSE(tabs::HasHostPermission(tabs_permission.get(), base::Url("https://a.example.com/")));
  EXPECT_TRUE(tabs::IsRestrictedUrl(hosts.get(), base::Url("devtools://devtools/x")));
  EXPECT_TRUE(tabs::IsRestrictedUrl(hosts.get(), base::Url("extension-bundle://otherid/x")));
  // Its own pages are open to an extension, while the same scheme with another id is restricted
  // one line above.
  EXPECT_FALSE(tabs::IsRestrictedUrl(hosts.get(), base::Url(hosts->GetResourceUrl("x"))));
  // No host permission covers this address, yet it is not restricted. Code that needs both answers
  // has to ask both questions.
  EXPECT_FALSE(tabs::IsRestrictedUrl(hosts.get(), base::Url("https://example.org/")));
}

// Runs the tab functions with a default caller, which has no frame and so no tab of its own to
// fall back on.
TEST(TabsFunctions, AGoneOrMissingTabIsNoSuchTabAndGetNeedsItsId) {
  struct Case {
    std::shared_ptr<extensions::ExtensionFunction> function;
    base::Value::List args;
    ResponseValue::Kind kind;
  };
  std::vector<Case> cases;
  // A well-formed id that no tab has gives an error; leaving the id out or giving it as text, in
  // the next two rows, is a fault in the arguments.
  cases.push_back({std::make_shared<TabGetFunction>(), Args(987654), ResponseValue::Kind::kError});
  cases.push_back({std::make_shared<TabGetFunction>(), Args(), ResponseValue::Kind::kBadArguments});
  cases.push_back({std::make_shared<TabGetFunction>(), Args("1"), ResponseValue::Kind::kBadArguments});
  // With no id these functions turn to the current tab, and as there is none they fail in the same
  // way as for a tab that has gone.
  cases.push_back({std::make_shared<TabReloadFunction>(), Args(), ResponseValue::Kind::kError});
  cases.push_back({std::make_shared<TabUpdateFunction>(), Args(), ResponseValue::Kind::kError});
  cases.push_back({std::make_shared<TabGetZoomFunction>(), Args(), ResponseValue::Kind::kError});
  cases.push_back({std::make_shared<TabSetZoomFunction>(), Args(1.5), ResponseValue::Kind::kError});
  // The zoom factor is required, so its absence is reported as bad arguments before the missing
  // tab matters. In the row above, 1.5 is accepted and the call goes on to fail for want of a tab.
  cases.push_back({std::make_shared<TabSetZoomFunction>(), Args(), ResponseValue::Kind::kBadArguments});
  cases.push_back({std::make_shared<TabGetZoomSettingsFunction>(), Args(), ResponseValue::Kind::kError});
  cases.push_back({std::make_shared<TabSetZoomSettingsFunction>(), Args(),
                   ResponseValue::Kind::kError});
  for (size_t i = 0; i < cases.size(); ++i) {
    Case& c = cases[i];
    auto answer = Call(c.function, std::move(c.args));
    ASSERT_TRUE(answer);
    // The index is printed because the cases carry no name; 0 is the first row pushed.
    EXPECT_EQ(answer->kind, c.kind) << i;
    if (c.kind == ResponseValue::Kind::kError) {
      EXPECT_EQ(answer->error, kNoSuchTabError) << i;
    }
  }
  // The current tab of a caller in none: no result.
  auto current = Call(std::make_shared<TabGetCurrentFunction>(), Args());
  ASSERT_TRUE(current);
  // Being in no tab is a normal state for this function, so it answers without a result where the
  // others above give an error.
  EXPECT_EQ(current->kind, ResponseValue::Kind::kNoResult);
}

}  // namespace
}  // namespace brivanel
