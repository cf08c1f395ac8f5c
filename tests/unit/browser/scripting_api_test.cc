// The script-execution functions' checks, on extensions made from folders:
// what each refuses and in which order, the call expression of a function
// and its arguments, file resources, access and its errors.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/extensions/api/scripting/scripting_api.h"
#include "browser/extensions/api/scripting/scripting_names.h"
#include "platform/base/file_util.h"
#include "platform/base/json.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/extension_function.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace extensions = platform::extensions;

// Swaps the first two-character placeholder of the format for the value; the search finds only the
// first '%', so one call fills one placeholder. The format must contain one: without it find gives
// npos and replace throws std::out_of_range.
std::string Fill(std::string_view format, const std::string& value) {
  std::string text(format);
  text.replace(text.find('%'), 2, value);
  return text;
}

// Each test gets its own temporary directory holding an extension folder, ext, and a file beside
// it. Make builds an extension on that folder, Call runs a function against it as a caller of the
// API would, and the helpers under test can also be called directly.
class ScriptingApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    // The folder path is made absolute because one case below hands in the full path of a.js. That
    // file exists, so its refusal comes from the form of the path and not from a missing file.
    folder_ = base::MakeAbsoluteFilePath(dir_.GetPath()).Append("ext");
    ASSERT_TRUE(base::CreateDirectory(folder_));
    ASSERT_TRUE(base::WriteFile(folder_.Append("a.js"), "1"));
    // A real file outside the folder, so that refusing ../outside.js cannot be put down to the
    // file being absent.
    ASSERT_TRUE(base::WriteFile(dir_.GetPath().Append("outside.js"), "2"));
    // The link's own name lies inside the folder while its target lies outside. A check that
    // looked at the name alone would accept it.
    ASSERT_TRUE(base::CreateSymbolicLink(dir_.GetPath().Append("outside.js"), folder_.Append("link.js")));
  }

  std::shared_ptr<const extensions::Extension> Make(std::string_view manifest) {
    std::string error;
    auto dict = base::JSONReader::ReadDict(manifest);
    EXPECT_TRUE(dict);
    auto extension = extensions::Extension::Create(folder_, extensions::ManifestLocation::kUnpacked,
                                                   std::move(*dict), 0, &error);
    EXPECT_TRUE(extension) << error;
    return extension;
  }

  // Runs `name` with `args` (JSON) and hands back its answer.
  extensions::ResponseValue Call(std::string_view name, std::string_view args,
                                 std::shared_ptr<const extensions::Extension> extension) {
    // A fresh registry for each call, so functions are looked up by name exactly as registered and
    // no registration carries over from an earlier call.
    extensions::ExtensionFunctionRegistry registry;
    RegisterScriptExecutionFunctions(registry);
    auto function = registry.Create(std::string(name));
    EXPECT_TRUE(function) << name;
    auto list = base::JSONReader::ReadValue(args);
    EXPECT_TRUE(list && list->is_list()) << args;
    extensions::ResponseValue answer;
    // Counts how often the function answers. Nothing here runs a task loop, so the one expected
    // answer has to arrive before Start returns; zero answers or two both fail the check below.
    int answers = 0;
    function->SetUp(std::string(name), std::move(list->GetList()), extension, {},
                    [&](const extensions::ResponseValue& value) {
                      // The callback is given a const reference, so the answer is copied out
                      // member by member, the result list through Clone.
                      answer.kind = value.kind;
                      answer.results = value.results.Clone();
                      answer.error = value.error;
                      ++answers;
                    });
    function->Start();
    EXPECT_EQ(answers, 1) << name << " " << args;
    return answer;
  }

  base::ScopedTempDir dir_;
  base::FilePath folder_;
};

constexpr std::string_view kPlain = R"({"manifest_version": 3, "name": "x", "version": "1",
  "permissions": ["scripting"], "host_permissions": ["https://allowed.example/*"],
  "content_scripts": [{"matches": ["http://scripted.example/*"], "js": ["a.js"]}]})";
// Has tabs but neither scripting nor any host, which makes it the counterpart of kPlain for both
// the permission test and the error text that may show a URL.
constexpr std::string_view kWithTabs = R"({"manifest_version": 3, "name": "x", "version": "1",
  "permissions": ["tabs"]})";

// Tab 987654 stands for a tab that does not exist. A row that ends in the missing-tab error
// therefore got past the earlier checks, while a row with another error shows that its check runs
// before the tab is looked up. For example, an unknown world is reported although the tab is
// missing too, but allFrames together with frameIds is not.
TEST_F(ScriptingApiTest, EachCallIsRefusedByTheFirstCheckItFails) {
  auto extension = Make(kPlain);
  const std::string no_tab = Fill(kNoTabErrorFormat, "987654");
  // One call and the answer it must get. For kBadArguments rows the error is left empty because
  // its text is not compared.
  struct Case {
    std::string_view name;
    std::string args;
    extensions::ResponseValue::Kind kind;
    std::string error;
  } cases[] = {
      {kExecuteScriptFunction, R"([{"func": "f"}])", extensions::ResponseValue::Kind::kBadArguments, ""},
      {kExecuteScriptFunction, R"([{"target": {"tabId": "1"}, "func": "f"}])",
       extensions::ResponseValue::Kind::kBadArguments, ""},
      {kExecuteScriptFunction, R"([{"target": {"tabId": 987654}, "func": "f", "function": "g"}])",
       extensions::ResponseValue::Kind::kError, std::string(kBothFunctionMembersError)},
      {kExecuteScriptFunction, R"([{"target": {"tabId": 987654}, "files": ["a.js"], "func": "f"}])",
       extensions::ResponseValue::Kind::kError, std::string(kExactlyOneOfFuncAndFilesError)},
      {kExecuteScriptFunction, R"([{"target": {"tabId": 987654}}])", extensions::ResponseValue::Kind::kError,
       std::string(kExactlyOneOfFuncAndFilesError)},
      {kExecuteScriptFunction, R"([{"target": {"tabId": 987654}, "files": ["a.js"], "args": []}])",
       extensions::ResponseValue::Kind::kError, std::string(kArgsWithFilesError)},
      // Files are checked before the tab; the tab before its frames.
      {kExecuteScriptFunction, R"([{"target": {"tabId": 987654}, "files": ["link.js"]}])",
       extensions::ResponseValue::Kind::kError, Fill(kBadFileErrorFormat, "link.js")},
      {kExecuteScriptFunction,
       R"([{"target": {"tabId": 987654, "allFrames": true, "frameIds": [1], "documentIds": ["x"]}, "func": "f"}])",
       extensions::ResponseValue::Kind::kError, no_tab},
      {kExecuteScriptFunction, R"([{"target": {"tabId": 987654}, "func": "f", "world": "NEITHER"}])",
       extensions::ResponseValue::Kind::kError, std::string(kInvalidWorldError)},
      {kInsertCssFunction, R"([{"target": {"tabId": 987654}, "css": "a{}", "files": ["a.js"]}])",
       extensions::ResponseValue::Kind::kError, std::string(kExactlyOneOfCssAndFilesError)},
      {kInsertCssFunction, R"([{"target": {"tabId": 987654}, "css": "a{}"}])",
       extensions::ResponseValue::Kind::kError, no_tab},
      {kRemoveCssFunction, R"([{"target": {"tabId": 987654}, "files": ["missing.css"]}])",
       extensions::ResponseValue::Kind::kError, no_tab},
      // The tab-addressed functions: a gone tab is "No such tab", a
      // missing or negative tab id fails validation.
      {kTabsExecuteScriptFunction, R"([987654, {"code": "1"}])", extensions::ResponseValue::Kind::kError,
       std::string(kNoSuchTabError)},
      {kTabsInsertCssFunction, R"([987654, {"code": "a{}"}])", extensions::ResponseValue::Kind::kError,
       std::string(kNoSuchTabError)},
      {kTabsExecuteScriptFunction, R"([null, {"code": "1"}])", extensions::ResponseValue::Kind::kBadArguments, ""},
      {kTabsExecuteScriptFunction, R"([-1, {"code": "1"}])", extensions::ResponseValue::Kind::kBadArguments, ""},
      {kTabsExecuteScriptFunction, R"([{"code": "1"}])", extensions::ResponseValue::Kind::kBadArguments, ""},
      {kTabsExecuteScriptFunction, R"([1, {"code": "1", "file": "a.js"}])", extensions::ResponseValue::Kind::kError,
       std::string(kCodeAndFileError)},
  };
  for (const Case& c : cases) {
    const extensions::ResponseValue answer = Call(c.name, c.args, extension);
    EXPECT_EQ(answer.kind, c.kind) << c.name << " " << c.args << ": " << answer.error;
    // Only kError answers have their text compared; for a validation failure the kind alone
    // counts.
    if (c.kind == extensions::ResponseValue::Kind::kError) {
      EXPECT_EQ(answer.error, c.error) << c.args;
    }
  }
}

TEST_F(ScriptingApiTest, TheScriptingFunctionsNeedTheirPermissionTheTabsOnesDoNot) {
  auto tabs_only = Make(kWithTabs);
  // The same executeScript-shaped argument goes to all seven functions, though it does not suit
  // most of them. That works because the permission is expected to be checked before the arguments
  // matter, so the shape cannot change the answer.
  for (std::string_view name : {kExecuteScriptFunction, kInsertCssFunction, kRemoveCssFunction,
                                kRegisterContentScriptsFunction, kGetRegisteredContentScriptsFunction,
                                kUpdateContentScriptsFunction, kUnregisterContentScriptsFunction}) {
    const extensions::ResponseValue answer =
        Call(name, R"([{"target": {"tabId": 987654}, "func": "f"}])", tabs_only);
    EXPECT_EQ(answer.error, std::string(kScriptingPermissionError)) << name;
  }
  // Without the scripting permission the tab-addressed function still gets as far as looking up
  // the tab, and fails only there.
  EXPECT_EQ(Call(kTabsExecuteScriptFunction, R"([987654, {"code": "1"}])", tabs_only).error,
            std::string(kNoSuchTabError));
}

// A call is built as the function's source in parentheses, followed by the arguments as JSON,
// separated by commas. The quote inside the string argument checks that escaping survives.
TEST_F(ScriptingApiTest, AFunctionCallHoldsItsArgumentsAsJsonUpToTheDepthLimit) {
  base::Value::List args;
  args.Append(1);
  args.Append("a\"b");
  base::Value::Dict dict;
  dict.Set("k", true);
  args.Append(std::move(dict));
  // The parentheses around the source matter for arrow functions: in (x) => x(1) the call would
  // belong to the arrow's body, whereas ((x) => x)(1) calls the function itself.
  EXPECT_EQ(BuildFunctionCall("(x) => x", args), std::string(R"(((x) => x)(1,"a\"b",{"k":true}))"));
  EXPECT_EQ(BuildFunctionCall("f", base::Value::List()), std::string("(f)()"));
  // Wraps the number 1 in depth lists and makes that the only argument: nested(2) gives one
  // argument [[1]], which is three lists deep when the argument list itself is counted.
  const auto nested = [](int depth) {
    base::Value value(1);
    for (int i = 0; i < depth; ++i) {
      base::Value::List list;
      list.Append(std::move(value));
      value = base::Value(std::move(list));
    }
    base::Value::List args;
    args.Append(std::move(value));
    return args;
  };
  // The two depths lie one below and one above the limit, so the outcome is the same whether or
  // not the outer argument list counts as a level.
  EXPECT_TRUE(BuildFunctionCall("f", nested(kMaxArgumentDepth - 1)));
  EXPECT_FALSE(BuildFunctionCall("f", nested(kMaxArgumentDepth + 1)));
}

TEST_F(ScriptingApiTest, FileResourcesStayInsideTheFolderAndAreNamedOnce) {
  auto extension = Make(kPlain);
  // An empty error means that the paths must be accepted. Otherwise it is the full message, which
  // names the offending path as the caller wrote it: a.js followed by ./a.js is reported as a
  // duplicate under the name ./a.js.
  struct Case {
    std::vector<std::string> paths;
    std::string error;
  } cases[] = {
      {{}, std::string(kNoFilesError)},
      {{"a.js"}, ""},
      {{"../outside.js"}, Fill(kBadFileErrorFormat, "../outside.js")},
      {{folder_.Append("a.js").AsUTF8Unsafe()}, Fill(kBadFileErrorFormat, folder_.Append("a.js").AsUTF8Unsafe())},
      {{"link.js"}, Fill(kBadFileErrorFormat, "link.js")},
      {{"missing.js"}, Fill(kBadFileErrorFormat, "missing.js")},
      {{"a.js", "./a.js"}, Fill(kDuplicateFileErrorFormat, "./a.js")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> resources;
    std::string error;
    const bool ok = CollectFileResources(c.paths, *extension, &resources, &error);
    // The expected error serves for both checks: success goes with an empty message, refusal with
    // the exact text.
    EXPECT_EQ(ok, c.error.empty()) << error;
    EXPECT_EQ(error, c.error);
  }
  std::vector<std::string> resources;
  std::string error;
  ASSERT_TRUE(CollectFileResources({"./a.js"}, *extension, &resources, &error));
  // The resource is stored under its normalised name, so ./a.js comes back as a.js. This is also
  // what lets two spellings of one file be recognised as duplicates.
  EXPECT_EQ(resources, std::vector<std::string>{"a.js"});
}

TEST_F(ScriptingApiTest, AccessFollowsHostPermissionsAndScriptPatternsAndItsErrorHidesTheUrl) {
  auto plain = Make(kPlain);
  // The first two rows differ only in scheme: the pattern is for https, so the http page of the
  // same host is refused. The last row shows that text which does not parse as a URL gives no
  // access.
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://allowed.example/page", true},
      {"http://allowed.example/page", false},
      {"http://scripted.example/any", true},
      {"https://other.example/", false},
      {"not a url", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExtensionCanAccessUrl(*plain, base::Url(c.url)), c.allowed) << c.url;
  // Its own pages are its own; another extension's are not.
  EXPECT_TRUE(ExtensionCanAccessUrl(*plain, base::Url(plain->GetResourceUrl("a.html"))));
  // A URL that neither manifest grants, with a path and query that would be telling if an error
  // repeated them.
  const base::Url secret("https://bank.example/account?id=7");
  EXPECT_EQ(PageAccessError(*plain, secret), std::string(kPageAccessError));
  auto tabs = Make(kWithTabs);
  // With the tabs permission the message includes the full URL; the extension without it got the
  // fixed text above.
  EXPECT_EQ(PageAccessError(*tabs, secret), Fill(kPageAccessWithUrlErrorFormat, secret.spec()));
}

}  // namespace
}  // namespace brivanel
