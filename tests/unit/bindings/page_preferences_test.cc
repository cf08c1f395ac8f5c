// A page's preferences read from its options: defaults, the strict reading
// of each type, the renderer switches and their sandbox rule, what the
// engine's record and the runtime's flags get, the snapshot, the lookup of
// a page by its renderer and what a guest takes over from its embedder.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <v8.h>

#include "browser/api/page/web_page_delegate_names.h"
#include "browser/api/page/web_page_names.h"
#include "browser/api/window/top_level_window_names.h"
#include "browser/page/page_services.h"
#include "browser/ui/names.h"
#include "common/bindings/color_util.h"
#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/base/logging.h"
#include "platform/content/names.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents.h"
#include "tests/unit/bindings/scripted_page_test.h"

namespace brivanel {
namespace {

namespace content = platform::content;
using platform::base::CommandLine;

// Adds the quotes and nothing else: text holding a single quote or a backslash would break or
// change the script literal it is pasted into. The result serves both as a property key and as a
// string value.
std::string Q(std::string_view text) { return "'" + std::string(text) + "'"; }

// Turns script text into preferences without loading a page: `Make` evaluates an object literal
// and reads it, and `Switches` shows what those preferences put on a renderer's command line.
class PagePreferencesTest : public test::ScriptedPageTest {
 protected:
  // Preferences read from the script object literal `members`.
  PagePreferences* Make(const std::string& members, content::WebContents* embedder = nullptr) {
    // `Create` gets a bare pointer, so the contents are stored first and stay alive for the whole
    // test. Every call appends, which lets a test reach the contents of its n-th `Make` as
    // `pages_[n - 1]`.
    pages_.push_back(content::WebContents::Create(content::WebContents::CreateParams(nullptr)));
    return PagePreferences::Create(pages_.back().get(), Options(members), embedder);
  }
  ScriptDictionary Options(const std::string& members) {
    // The parentheses make the braces an object literal; without them the script would parse as a
    // block. Empty `members` gives `({})`, an object with no options.
    return ScriptDictionary(isolate(), Run("({" + members + "})").As<v8::Object>());
  }
  // The switches and arguments after the program, in order.
  static std::vector<std::string> Switches(PagePreferences* preferences, bool flagged,
                                           bool runtime_sandbox = false) {
    // The path only fills the program's place at the front of argv; nothing is started.
    CommandLine line{platform::base::FilePath("/proc/self/exe")};
    // Has to be on the line before the preferences add theirs, both because they look for it there
    // and because the erase below counts on it being the first switch.
    if (runtime_sandbox) line.AppendSwitch(kEnableSandboxSwitch);
    preferences->AppendCommandLineSwitches(&line, flagged);
    std::vector<std::string> argv = line.argv();
    // Drops the program, and the switch put in above when there is one, so that what is left was
    // added by the preferences. With the runtime's sandbox and nothing added, argv has two entries
    // and the result is empty.
    argv.erase(argv.begin(), argv.begin() + (runtime_sandbox ? 2 : 1));
    return argv;
  }
  static std::string Switch(std::string_view name) { return "--" + std::string(name); }

  // Owns the contents behind the raw preference pointers the tests hold. As a member of the
  // derived fixture it is destroyed before the base fixture's own members.
  std::vector<std::unique_ptr<content::WebContents>> pages_;
};

TEST_F(PagePreferencesTest, EmptyOptionsGiveTheDefaultsAndASandboxedSnapshot) {
  PagePreferences* preferences = Make("");
  EXPECT_TRUE(preferences->IsSandboxed());
  EXPECT_TRUE(preferences->context_isolation());
  EXPECT_TRUE(preferences->javascript());
  EXPECT_TRUE(preferences->background_throttling());
  EXPECT_TRUE(preferences->spellcheck());
  EXPECT_TRUE(preferences->web_security());
  EXPECT_FALSE(preferences->allow_running_insecure_content());
  EXPECT_FALSE(preferences->node_integration());
  EXPECT_FALSE(preferences->offscreen());
  EXPECT_FALSE(preferences->is_guest());
  EXPECT_FALSE(preferences->sandbox().has_value());
  EXPECT_FALSE(preferences->preload().has_value());
  EXPECT_FALSE(preferences->background_color().has_value());
  content::WebPreferences record;
  content::RendererPreferences renderer;
  // Starts as true so that the false expected below can come only from the override, not from the
  // field's initial value.
  renderer.can_accept_load_drops = true;
  preferences->OverrideRendererPreferences(&record, &renderer);
  EXPECT_TRUE(record.loads_images_automatically);
  EXPECT_TRUE(record.text_areas_are_resizable);
  // One expectation for both versions: it fails as soon as either is on.
  EXPECT_FALSE(record.webgl1_enabled || record.webgl2_enabled);
  EXPECT_FALSE(renderer.can_accept_load_drops);
  EXPECT_EQ(record.autoplay_policy, 0);
  EXPECT_EQ(record.v8_cache_options, 0);
  // The runtime's flags: context isolation and spell checking only.
  std::array<uint8_t, content::WebPreferences::kEmbedderFlagCount> flags{};
  flags[PagePreferences::kFlagContextIsolation] = 1;
  flags[PagePreferences::kFlagSpellcheck] = 1;
  // Compares the whole array, which began as zeros, so a flag that is set unexpectedly fails here
  // too.
  EXPECT_EQ(record.embedder_flags, flags);

  // The snapshot, with the computed sandbox (the dictionary keeps its keys
  // sorted).
  const platform::base::Value::Dict snapshot = preferences->GetLastPreferences();
  // A lambda fills the list so that it can be const and each value is built in place; a braced
  // initializer list would have to copy its elements.
  const std::vector<std::pair<std::string_view, platform::base::Value>> expected = [] {
    std::vector<std::pair<std::string_view, platform::base::Value>> list;
    list.emplace_back(kNodeIntegrationPreference, false);
    list.emplace_back(kNodeInSubFramesPreference, false);
    list.emplace_back(kSandboxPreference, true);
    list.emplace_back(kContextIsolationPreference, true);
    list.emplace_back(kJavaScriptPreference, true);
    list.emplace_back(kWebviewTagPreference, false);
    list.emplace_back(kDisablePopupsPreference, false);
    list.emplace_back(kWebSecurityPreference, true);
    list.emplace_back(kAllowInsecureContentPreference, false);
    list.emplace_back(kExperimentalFeaturesPreference, false);
    list.emplace_back(kEnableDocumentFeaturesPreference, "");
    list.emplace_back(kDisableDialogsPreference, false);
    list.emplace_back(kSafeDialogsPreference, false);
    list.emplace_back(kSafeDialogsMessagePreference, "");
    return list;
  }();
  // Checked before the keys: with equal sizes and each listed key found, no unlisted key can be
  // hiding in the snapshot.
  ASSERT_EQ(snapshot.size(), expected.size());
  for (const auto& [key, value] : expected) {
    const platform::base::Value* found = snapshot.Find(key);
    // Stops the test on a missing key, since the next line dereferences the result.
    ASSERT_TRUE(found) << key;
    EXPECT_EQ(*found, value) << key;
  }
}

// An explicit boolean for the sandbox decides by itself. Without one, Node.js in the page or in
// workers turns the sandbox off, unless the application asked for it everywhere, in which case
// nothing is added at all.
TEST_F(PagePreferencesTest, SwitchesFollowTheSandboxRule) {
  const std::string sandbox_on = Switch(kEnableSandboxSwitch);
  const std::string off = Switch(content::kNoSandboxSwitch);
  const std::string companion = Switch(content::kNoZygoteSwitch);
  const std::string worker = Switch(kNodeInWorkerSwitch);
  const std::string node = Q(kNodeIntegrationPreference) + ": true";
  const struct {
    std::string options;
    // Passed on as the second argument of `AppendCommandLineSwitches`; true marks the renderer of
    // a sub frame. The same Node.js option gives the sandbox switch when this is true and the two
    // switches against it when false.
    bool flagged;
    bool runtime_sandbox;  // the application asked for a sandbox everywhere
    // The complete list in its exact order, so an extra switch fails a case just as a missing one
    // does.
    std::vector<std::string> switches;
  } cases[] = {
      {"", false, false, {sandbox_on}},
      {node, false, false, {off, companion}},
      {node, false, true, {}},
      {node + ", " + Q(kSandboxPreference) + ": true", false, false, {sandbox_on}},
      {Q(kSandboxPreference) + ": false", false, false, {off, companion}},
      {Q(kNodeInWorkerPreference) + ": true", false, false, {off, companion, worker}},
      // A renderer of a sub frame is sandboxed unless Node.js may enter
      // sub frames.
      {node, true, false, {sandbox_on}},
      {node + ", " + Q(kNodeInSubFramesPreference) + ": true", true, false, {off, companion}},
      // Not a boolean: as if absent.
      {Q(kNodeIntegrationPreference) + ": 'yes'", false, false, {sandbox_on}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options + (c.flagged ? " flagged" : ""));
    EXPECT_EQ(Switches(Make(c.options), c.flagged, c.runtime_sandbox), c.switches);
  }
}

// The options are written in another order than the expected switches: the sandbox comes last in
// the literal but second on the line, so the order is fixed by the code that appends.
TEST_F(PagePreferencesTest, ThePagesOwnArgumentsSwitchesAndFeaturesComeInOrder) {
  PagePreferences* preferences = Make(
      Q(kExperimentalFeaturesPreference) + ": true, " + Q(kAdditionalArgumentsPreference) +
      ": ['--first=1', '', 'plain'], " + Q(kCommandLineSwitchesPreference) + ": ['one', '', 'two'], " +
      Q(kEnableDocumentFeaturesPreference) + ": '', " + Q(kDisableDocumentFeaturesPreference) +
      ": 'A,B', " + Q(kNodeInWorkerPreference) + ": true, " + Q(kSandboxPreference) + ": true");
  // Empty entries vanish from both lists, while an empty feature text still yields its switch with
  // nothing after the equals sign. Node.js in workers would turn the sandbox off, but the explicit
  // true keeps it on.
  EXPECT_EQ(Switches(preferences, false),
            (std::vector<std::string>{
                Switch(content::kExperimentalWebFeaturesSwitch), Switch(kEnableSandboxSwitch),
                "--one", "--two", Switch(content::kEnableDocumentFeaturesSwitch) + "=",
                Switch(content::kDisableDocumentFeaturesSwitch) + "=A,B",
                Switch(kNodeInWorkerSwitch),
                // Plain arguments follow every switch.
                "--", "--first=1", "plain"}));
  // A list with an element that is no text is no list.
  EXPECT_EQ(Switches(Make(Q(kAdditionalArgumentsPreference) + ": ['a', 2]"), false),
            std::vector<std::string>{Switch(kEnableSandboxSwitch)});
}

// When the insecure content option is absent, its value is the opposite of web security: security
// false gives insecure true. When it is given, it stands as it is, even beside web security that
// is on.
TEST_F(PagePreferencesTest, InsecureContentFollowsWebSecurityUnlessGiven) {
  const std::string security = Q(kWebSecurityPreference);
  const std::string insecure = Q(kAllowInsecureContentPreference);
  const struct {
    std::string options;
    bool web_security, insecure;
  } cases[] = {
      {"", true, false},
      // Anything but a boolean keeps web security on.
      {security + ": undefined", true, false},
      {security + ": 0", true, false},
      {security + ": true", true, false},
      {security + ": false", false, true},
      {security + ": false, " + insecure + ": false", false, false},
      {security + ": true, " + insecure + ": true", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    PagePreferences* preferences = Make(c.options);
    EXPECT_EQ(preferences->web_security(), c.web_security);
    EXPECT_EQ(preferences->allow_running_insecure_content(), c.insecure);
    content::WebPreferences record;
    // Null for the renderer's preferences is a permitted argument; the engine's record is still
    // filled in.
    preferences->OverrideRendererPreferences(&record, nullptr);
    EXPECT_EQ(record.web_security_enabled, c.web_security);
    EXPECT_EQ(record.allow_running_insecure_content, c.insecure);
  }
}

// A colour text wins over transparency whichever key the object lists first, as the last two rows
// show by swapping them. Transparency alone gives the colour 0.
TEST_F(PagePreferencesTest, TransparencyThenTheColourText) {
  const std::string transparent = Q(kTransparentPreference);
  const std::string color = Q(kBackgroundColorOption);
  const struct {
    std::string options;
    // Empty means that no colour was asked for, which is different from 0, the fully transparent
    // colour.
    std::optional<uint32_t> color;
  } cases[] = {
      {"", std::nullopt},
      {transparent + ": false", std::nullopt},
      {transparent + ": true", 0u},
      {transparent + ": true, " + color + ": '#102030'", ParseColorString("#102030")},
      {color + ": '#102030', " + transparent + ": true", ParseColorString("#102030")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(Make(c.options)->background_color(), c.color);
  }
}

TEST_F(PagePreferencesTest, NamesFontsAndSizesReachTheEnginesRecord) {
  const struct {
    std::string options;
    // The numbers the record must hold after the override. A name that isn't recognised leaves 0,
    // the same as no option, and each row also checks that the setting it doesn't mention stays 0.
    int32_t autoplay, cache;
  } names[] = {
      {Q(kAutoplayPolicyPreference) + ": " + Q(kAutoplayGestureRequired), 1, 0},
      {Q(kAutoplayPolicyPreference) + ": " + Q(kAutoplayDocumentActivationRequired), 2, 0},
      {Q(kAutoplayPolicyPreference) + ": 'unknown'", 0, 0},
      {Q(kCodeCachePreference) + ": " + Q(kCodeCacheBypassHeatCheckAndEagerCompile), 0, 4},
      {Q(kCodeCachePreference) + ": " + Q(kCodeCacheNone), 0, 1},
      {Q(kCodeCachePreference) + ": 'Code'", 0, 0},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(c.options);
    content::WebPreferences record;
    Make(c.options)->OverrideRendererPreferences(&record, nullptr);
    EXPECT_EQ(record.autoplay_policy, c.autoplay);
    EXPECT_EQ(record.v8_cache_options, c.cache);
  }

  // The monospace family alone changes only the fixed-width table's entry
  // of the common script.
  content::WebPreferences record;
  // Filled in before the options are applied, as the override changes single entries and the
  // checks below need the untouched ones to compare with.
  ApplyDefaultFontFamilies(&record);
  // The copy has to be taken between the two steps: earlier it would lack the default families,
  // later it would already contain the changes under test.
  const content::WebPreferences defaults = record;
  // Mixes usable members with ones to be ignored: the unknown family key `other` must leave no
  // trace, and the minimum size is a text, not a number.
  Make(Q(kDefaultFontFamilyPreference) + ": {" + Q(kFontFamilyMonospace) + ": 'Own Mono', other: 'x'}, " +
       Q(kDefaultFontSizePreference) + ": 21, " + Q(kMinimumFontSizePreference) + ": '9', " +
       Q(kDefaultEncodingPreference) + ": 'UTF-8', " + Q(kNavigateOnDropPreference) + ": true, " +
       Q(kWebGLPreference) + ": true")
      ->OverrideRendererPreferences(&record, nullptr);
  // The expected table is the default one with a single entry replaced, so a change to any other
  // script's entry shows up as a difference.
  content::ScriptFontFamilyMap fixed = defaults.fixed_font_family_map;
  fixed[std::string(content::kCommonScript)] = "Own Mono";
  EXPECT_EQ(record.fixed_font_family_map, fixed);
  EXPECT_EQ(record.standard_font_family_map, defaults.standard_font_family_map);
  EXPECT_EQ(record.serif_font_family_map, defaults.serif_font_family_map);
  EXPECT_EQ(record.default_font_size, 21);
  // Not a number: unset.
  EXPECT_EQ(record.minimum_font_size, defaults.minimum_font_size);
  EXPECT_EQ(record.default_fixed_font_size, defaults.default_fixed_font_size);
  EXPECT_EQ(record.default_encoding, "UTF-8");
  // The single WebGL option drives both versions.
  EXPECT_TRUE(record.webgl1_enabled && record.webgl2_enabled);

  // The runtime's flags, one option each.
  const struct {
    std::string_view option;
    size_t flag;
    // The opposite of the option's default. Context isolation and spell checking start on, so they
    // are switched off here and the others on; a flag that ignored its option would fail.
    bool on;
  } flags[] = {
      {kContextIsolationPreference, PagePreferences::kFlagContextIsolation, false},
      {kOffscreenOption, PagePreferences::kFlagOffscreen, true},
      {kNodeIntegrationPreference, PagePreferences::kFlagNodeIntegration, true},
      {kNodeInWorkerPreference, PagePreferences::kFlagNodeInWorker, true},
      {kNodeInSubFramesPreference, PagePreferences::kFlagNodeInSubFrames, true},
      {kSpellcheckPreference, PagePreferences::kFlagSpellcheck, false},
      {kPluginsPreference, PagePreferences::kFlagPlugins, true},
      {kWebviewTagPreference, PagePreferences::kFlagWebviewTag, true},
  };
  for (const auto& c : flags) {
    SCOPED_TRACE(c.option);
    content::WebPreferences own;
    Make(Q(c.option) + (c.on ? ": true" : ": false"))->OverrideRendererPreferences(&own, nullptr);
    // Looks at this option's flag alone; the first test covers the whole array.
    EXPECT_EQ(own.embedder_flags[c.flag], c.on ? 1 : 0);
  }
  // The guest flag: the guest kind's name exactly.
  for (const auto& [kind, guest] : std::vector<std::pair<std::string, bool>>{
           {Q(kPageKindWebview), true}, {"'webviews'", false}, {"'Webview'", false}}) {
    content::WebPreferences own;
    Make(Q(kPageKindOption) + ": " + kind)->OverrideRendererPreferences(&own, nullptr);
    // Neither a longer name nor another letter case counts as the guest kind. The bool compares as
    // 1 or 0 with the flag's byte.
    EXPECT_EQ(own.embedder_flags[PagePreferences::kFlagGuest], guest) << kind;
  }
}

// The log handler below captures nothing, so it reaches the test's list through this pointer. It
// must be set whenever that handler is installed.
std::vector<std::string>* g_errors = nullptr;

TEST_F(PagePreferencesTest, ARelativePreloadIsDroppedWithOneLoggedError) {
  std::vector<std::string> errors;
  g_errors = &errors;
  // Kept so that the handler in place before the test can be put back.
  platform::base::LogMessageHandler previous = platform::base::GetLogMessageHandler();
  platform::base::SetLogMessageHandler([](int severity, const char*, int, std::string_view text) {
    if (severity == platform::base::LOG_ERROR) g_errors->emplace_back(text);
    return true;
  });
  // Both pages are read while the handler is installed, because the error is logged during the
  // reading.
  PagePreferences* relative = Make(Q(kPreloadPreference) + ": 'preload.js'");
  PagePreferences* absolute = Make(Q(kPreloadPreference) + ": '/app/preload.js'");
  // Restored before the pointer is cleared, or a late error would go through null. It also comes
  // before the first assertion, since a failing one returns early and would leave a handler
  // pointing at a dead list.
  platform::base::SetLogMessageHandler(previous);
  g_errors = nullptr;
  EXPECT_FALSE(relative->preload().has_value());
  // One error for two pages: the relative path logs, the absolute one doesn't. The assertion also
  // guards the `errors[0]` below.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(kRelativePreloadLog), std::string::npos) << errors[0];
  ASSERT_TRUE(absolute->preload().has_value());
  EXPECT_EQ(absolute->preload()->value(), "/app/preload.js");
}

TEST_F(PagePreferencesTest, AGuestTakesTheEmbeddersOffscreenFlagOnceWhenMade) {
  PagePreferences* embedder = Make(Q(kOffscreenOption) + ": true");
  // Taken before the next `Make`, which appends the guest's contents and changes what `back()`
  // means.
  content::WebContents* embedder_contents = pages_.back().get();
  // The guest's own false loses to the embedder's true at creation.
  PagePreferences* guest = Make(Q(kOffscreenOption) + ": false", embedder_contents);
  EXPECT_TRUE(embedder->offscreen());
  EXPECT_TRUE(guest->offscreen());
  // Read again: the guest's own options alone.
  guest->SetFromOptions(Options(""));
  EXPECT_FALSE(guest->offscreen());
  // `pages_[1]` is the guest, now no longer offscreen after the second reading. As an embedder it
  // passes on its present value, not the one it was made with.
  EXPECT_FALSE(Make("", pages_[1].get())->offscreen());
}

// Both pages need preferences and the same process for the lookup to have a choice; the assertions
// before it establish that, and the opener, made first, must be the one found.
TEST_F(PagePreferencesTest, TwoPagesInOneRendererFindTheFirst) {
  content::DocumentScript opener;
  content::PageRequest open;
  open.kind = content::PageRequest::kOpen;
  open.url = kSub;
  opener.requests = {open};
  // The script is tied to the URL, so it must be in place before that URL is loaded.
  renderers_.SetScript("data:text/html,opener", opener);
  WebPage* page = LoadedPage();
  platform::base::RunLoop loop;
  // Gives the script its `quit()`, which the listener below calls to end the loop.
  SetQuitGlobal(&loop);
  Run("globalThis.child = null; page.on('" + std::string(kPageNewContentsEvent) +
      "', (e, c) => { child = c; quit(); });");
  ASSERT_TRUE(LoadUrlInPage(page->web_contents(), page, "data:text/html,opener", {}));
  // Returns once the listener has stored the child and called `quit()`; before that `child` is
  // still null.
  loop.Run();
  auto* child = UnwrapNativeObject<WebPage>(isolate(), Run("child"));
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(PagePreferences::FromWebPage(child->web_contents()));
  const int process = page->web_contents()->GetPrimaryMainFrame()->GetProcess()->GetID();
  ASSERT_EQ(child->web_contents()->GetPrimaryMainFrame()->GetProcess()->GetID(), process);
  EXPECT_EQ(PagePreferences::FindWebPageByRenderProcess(process), page->web_contents());
  // An id that matches no page's process gives null.
  EXPECT_EQ(PagePreferences::FindWebPageByRenderProcess(-5), nullptr);
}

}  // namespace
}  // namespace brivanel
