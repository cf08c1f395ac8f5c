#include "browser/page/page_services.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "browser/api/page/web_page.h"
#include "browser/api/page/guest_page_names.h"
#include "browser/api/page/web_page_names.h"
#include "browser/api/window/top_level_window_names.h"
#include "browser/ui/names.h"
#include "browser/ui/owner_window_link.h"
#include "common/bindings/color_util.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/value_converter.h"
#include "common/node/names.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/binding/converter.h"
#include "platform/content/font_resources.h"
#include "platform/content/names.h"
#include "platform/content/page_zoom.h"
#include "platform/content/render_process_host.h"
#include "platform/content/resource_bundle.h"

namespace brivanel {
namespace {

// Only the address serves as the user data key; the value is never read. The constant is local to
// this file, so the static_cast in FromWebPage can rely on what Create stored under it.
const int kPagePreferencesKey = 0;

using platform::content::WebContents;

// Every live PagePreferences, in order of creation.
std::vector<PagePreferences*>& LivePreferences() {
  // Allocated and never freed, so that a PagePreferences destroyed late in shutdown can still take
  // itself off the list.
  static auto* list = new std::vector<PagePreferences*>();
  return *list;
}

// The autoplay and code-cache names, sorted by name.
constexpr EnumName<int32_t> kAutoplayPolicies[] = {
    {kAutoplayDocumentActivationRequired, 2},
    {kAutoplayNoGestureRequired, 0},
    {kAutoplayGestureRequired, 1},
};
// A name added out of order stops the build here instead of reaching FindEnumName in an unsorted
// table. The order is that of the names, not of the numbers, which run 2, 0, 1.
static_assert(IsEnumTableSorted(kAutoplayPolicies));
constexpr EnumName<int32_t> kCodeCacheOptions[] = {
    {kCodeCacheBypassHeatCheck, 3},
    {kCodeCacheBypassHeatCheckAndEagerCompile, 4},
    {kCodeCacheCode, 2},
    {kCodeCacheNone, 1},
};
// The numbers run 3, 4, 2, 1 because the rows follow the names; a new row goes where its name
// sorts.
static_assert(IsEnumTableSorted(kCodeCacheOptions));

// Each read keeps the field when the key is absent or its value is not of
// the type: a boolean option is a boolean, not anything truthy, so that
// `webSecurity: undefined` leaves web security on.
class OptionReader {
 public:
  // Keeps a reference, not a copy, so the reader must not outlive the dictionary it was made from.
  explicit OptionReader(const ScriptDictionary& options) : options_(options) {}

  // Gives an empty handle for an empty dictionary or a failed lookup. The typed readers test for
  // that before they ask for the value's type, since calling a method on an empty handle is not
  // allowed.
  v8::Local<v8::Value> Value(std::string_view key) const {
    v8::Local<v8::Value> value;
    if (options_.IsEmpty() || !options_.Get(key, &value)) return {};
    return value;
  }
  void Bool(std::string_view key, bool* out) const {
    v8::Local<v8::Value> value = Value(key);
    if (!value.IsEmpty() && value->IsBoolean()) *out = value->IsTrue();
  }
  // Leaves the optional unset when nothing usable was given, so the caller can tell an explicit
  // false from no answer. The sandbox and insecure content options depend on that difference.
  void OptionalBool(std::string_view key, std::optional<bool>* out) const {
    v8::Local<v8::Value> value = Value(key);
    if (!value.IsEmpty() && value->IsBoolean()) *out = value->IsTrue();
  }
  // True only when `out` was filled from a real string; a number or an object is not turned into
  // text. OptionalText and Enum build on this result.
  bool Text(std::string_view key, std::string* out) const {
    v8::Local<v8::Value> value = Value(key);
    if (value.IsEmpty() || !value->IsString()) return false;
    return platform::binding::ConvertFromV8(options_.isolate(), value, out);
  }
  void OptionalText(std::string_view key, std::optional<std::string>* out) const {
    std::string text;
    if (Text(key, &text)) *out = std::move(text);
  }
  void OptionalInt(std::string_view key, std::optional<int32_t>* out) const {
    v8::Local<v8::Value> value = Value(key);
    if (value.IsEmpty() || !value->IsNumber()) return;
    const double number = value.As<v8::Number>()->Value();
    // The range is tested before the cast because converting a double that does not fit an int32_t
    // is undefined. NaN and the infinities are refused too; a fraction is cut toward zero, so 13.9
    // is read as 13.
    if (!std::isfinite(number) || number < INT32_MIN || number > INT32_MAX) return;
    *out = static_cast<int32_t>(number);
  }
  // Every element a text, else the list keeps its default.
  void TextList(std::string_view key, std::vector<std::string>* out) const {
    v8::Local<v8::Value> value = Value(key);
    if (value.IsEmpty() || !value->IsArray()) return;
    // Gathered in a local list first, so that a bad element leaves the field untouched: of ["a",
    // 5] nothing is kept, not even "a".
    std::vector<std::string> list;
    v8::Local<v8::Array> array = value.As<v8::Array>();
    v8::Local<v8::Context> context = options_.isolate()->GetCurrentContext();
    for (uint32_t i = 0; i < array->Length(); ++i) {
      v8::Local<v8::Value> item;
      std::string text;
      if (!array->Get(context, i).ToLocal(&item) || !item->IsString() ||
          !platform::binding::ConvertFromV8(options_.isolate(), item, &text))
        return;
      list.push_back(std::move(text));
    }
    *out = std::move(list);
  }
  // A text that is not in the table is treated like a missing key: the number already in `out`
  // stays.
  void Enum(std::string_view key, std::span<const EnumName<int32_t>> table, int32_t* out) const {
    std::string text;
    if (!Text(key, &text)) return;
    if (const EnumName<int32_t>* entry = FindEnumName(table, text)) *out = entry->value;
  }

 private:
  const ScriptDictionary& options_;
};

// An absolute path (a relative one would depend on the working folder of
// whichever process reads it).
bool IsAbsolutePreloadPath(const platform::base::FilePath& path) { return path.IsAbsolute(); }

}  // namespace

// The list holds plain addresses, so each instance has to remove itself when destroyed.
// Temporaries, such as the one in RendererFlagsFromOptions, are listed as well while they live.
PagePreferences::PagePreferences() { LivePreferences().push_back(this); }

PagePreferences::~PagePreferences() {
  auto& list = LivePreferences();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Looks through the main frames of every page before any sub frame. If process 7 hosts a sub frame
// of page A and the main frame of page B, the answer is B even when A was created first. Null when
// no live page uses the process.
WebContents* PagePreferences::FindWebPageByRenderProcess(int process_id) {
  for (PagePreferences* preferences : LivePreferences()) {
    // Preferences that belong to no contents are in the list too and have no frames to look at.
    if (!preferences->contents_) continue;
    platform::content::RenderFrameHost* main = preferences->contents_->GetPrimaryMainFrame();
    if (main && main->GetProcess() && main->GetProcess()->GetID() == process_id)
      return preferences->contents_;
  }
  // A process that hosts only sub frames of a page is still that page's:
  // its launch needs the page's sandbox rule.
  for (PagePreferences* preferences : LivePreferences()) {
    if (!preferences->contents_) continue;
    for (platform::content::RenderProcessHost* process : preferences->contents_->GetProcesses()) {
      if (process->GetID() == process_id) return preferences->contents_;
    }
  }
  return nullptr;
}

// An explicit sandbox option decides alone, in either direction. Without one the page is sandboxed
// unless Node is wanted in the page or in its workers: node_integration true and sandbox unset
// gives false, while sandbox true with node_integration true gives true.
bool PagePreferences::IsSandboxed() const {
  if (f_.sandbox) return *f_.sandbox;
  return !f_.node_integration && !f_.node_in_worker;
}

// Works on a temporary holding the defaults, so no page's fields or snapshot are touched.
void PagePreferences::AppendDefaultCommandLineSwitches(platform::base::CommandLine* command_line) {
  PagePreferences().AppendCommandLineSwitches(command_line, /*flagged_process=*/false);
}

// Adds to a command line that may already carry switches; the sandbox choice below depends on what
// is there.
void PagePreferences::AppendCommandLineSwitches(platform::base::CommandLine* command_line,
                                                bool flagged_process) {
  if (f_.experimental_features)
    command_line->AppendSwitch(platform::content::kExperimentalWebFeaturesSwitch);
  // A flagged process is sandboxed even if the page's own rule says otherwise, unless the page
  // wants Node in its sub frames. With sandbox false and flagged_process true, the sandbox switch
  // is added when node_in_subframes is false; when it is true, the page's rule stands.
  const bool forced_sandbox = flagged_process && !f_.node_in_subframes;
  if (IsSandboxed() || forced_sandbox) {
    command_line->AppendSwitch(kEnableSandboxSwitch);
  } else if (!command_line->HasSwitch(kEnableSandboxSwitch)) {
    // The application's own request for a sandbox everywhere still wins.
    command_line->AppendSwitch(platform::content::kNoSandboxSwitch);
    command_line->AppendSwitch(platform::content::kNoZygoteSwitch);
  }
  // Arguments go in as plain arguments and the names below as switches without a value. Empty
  // texts are skipped in both lists.
  for (const std::string& argument : f_.additional_arguments)
    if (!argument.empty()) command_line->AppendArg(argument);
  for (const std::string& name : f_.command_line_switches)
    if (!name.empty()) command_line->AppendSwitch(name);
  if (f_.enable_document_features)
    command_line->AppendSwitchASCII(platform::content::kEnableDocumentFeaturesSwitch,
                                    *f_.enable_document_features);
  if (f_.disable_document_features)
    command_line->AppendSwitchASCII(platform::content::kDisableDocumentFeaturesSwitch,
                                    *f_.disable_document_features);
  if (f_.node_in_worker) command_line->AppendSwitch(kNodeInWorkerSwitch);
  SaveLastPreferences();
}

// ---- PagePreferences --------------------------------------------------------------

PagePreferences* PagePreferences::Create(WebContents* contents, const ScriptDictionary& options,
                                         WebContents* embedder) {
  auto preferences = std::unique_ptr<PagePreferences>(new PagePreferences());
  preferences->contents_ = contents;
  preferences->SetFromOptions(options);
  // A caller that names no embedder gets the one recorded on the page itself, if there is a
  // WebPage for these contents. When neither is known, FromWebPage receives null and returns null,
  // and nothing is inherited.
  if (!embedder) {
    const WebPage* page = WebPage::FromContents(contents);
    const WebPage* embedder_page = page ? page->embedder() : nullptr;
    embedder = embedder_page ? embedder_page->web_contents() : nullptr;
  }
  // Taken over once, when made: a later read of the options is the page's
  // own.
  if (const PagePreferences* outer = FromWebPage(embedder); outer && outer->offscreen())
    preferences->f_.offscreen = true;
  // Taken before the move, since the contents own the object from the next line on. The returned
  // pointer is good only until Remove or the end of the contents.
  PagePreferences* raw = preferences.get();
  contents->SetUserData(&kPagePreferencesKey, std::move(preferences));
  return raw;
}

// Null both for null contents and for contents that have no preferences attached, so callers can
// test once.
PagePreferences* PagePreferences::FromWebPage(const WebContents* contents) {
  return contents ? static_cast<PagePreferences*>(contents->GetUserData(&kPagePreferencesKey))
                  : nullptr;
}

void PagePreferences::Remove(WebContents* contents) {
  if (contents) contents->RemoveUserData(&kPagePreferencesKey);
}

// Computes the flags of a page that need not exist yet. Only the options count here: the offscreen
// state that Create takes over from an embedder is not included.
uint32_t PagePreferences::RendererFlagsFromOptions(const ScriptDictionary& options) {
  PagePreferences preferences;
  preferences.SetFromOptions(options);
  return preferences.RendererFlags();
}

// Clears what an earlier read left behind, so that a key missing from the new options falls back
// to its default and not to the previous value. The snapshot is left alone; SetFromOptions
// replaces it at its end.
void PagePreferences::ResetToDefaults() {
  f_ = Fields();
  options_ = platform::base::Value::Dict();
  background_color_.reset();
  image_animation_policy_ = ImageAnimationPolicy::kAnimate;
}

// Empty options leave the page on its defaults, and the snapshot is still refreshed. The order of
// the reads matters where one value rests on another: web security before insecure content,
// transparency before the background colour.
void PagePreferences::SetFromOptions(const ScriptDictionary& options) {
  ResetToDefaults();
  if (!options.IsEmpty()) {
    v8::HandleScope scope(options.isolate());
    // The plain copy of the options has to be made first, as the font families further down are
    // read from it and not from the script object.
    platform::binding::ConvertFromV8(options.isolate(), options.GetHandle(), &options_);
    const OptionReader read(options);
    read.Bool(kPluginsPreference, &f_.plugins);
    read.Bool(kExperimentalFeaturesPreference, &f_.experimental_features);
    read.Bool(kNodeIntegrationPreference, &f_.node_integration);
    read.Bool(kNodeInSubFramesPreference, &f_.node_in_subframes);
    read.Bool(kNodeInWorkerPreference, &f_.node_in_worker);
    read.Bool(kKeepFullScreenInPagePreference, &f_.keep_full_screen_in_page);
    read.Bool(kWebviewTagPreference, &f_.webview_tag);
    read.OptionalBool(kSandboxPreference, &f_.sandbox);
    read.Bool(kContextIsolationPreference, &f_.context_isolation);
    read.Bool(kJavaScriptPreference, &f_.javascript);
    read.Bool(kImagesPreference, &f_.images);
    read.Bool(kTextAreasResizablePreference, &f_.text_areas_resizable);
    read.Bool(kWebGLPreference, &f_.webgl);
    read.Bool(kBackgroundThrottlingOption, &f_.background_throttling);
    read.Bool(kWebSecurityPreference, &f_.web_security);
    // Insecure content follows web security unless given.
    std::optional<bool> insecure;
    read.OptionalBool(kAllowInsecureContentPreference, &insecure);
    // With web security off and no boolean given for insecure content, it is allowed; an explicit
    // false still forbids it. f_.web_security must have been read by now.
    f_.allow_insecure_content = insecure ? *insecure : !f_.web_security;
    read.Bool(kOffscreenOption, &f_.offscreen);
    read.Bool(kNavigateOnDropPreference, &f_.navigate_on_drop);
    read.Enum(kAutoplayPolicyPreference, kAutoplayPolicies, &f_.autoplay_policy);
    if (const platform::base::Value::Dict* families =
            options_.FindDict(kDefaultFontFamilyPreference)) {
      // Entries are judged one by one: a font name that is not a text is skipped and the others
      // are kept. Family names are not checked here; OverrideRendererPreferences looks up only the
      // ones it knows.
      for (const auto& [family, name] : *families) {
        if (name.is_string()) f_.font_families[family] = name.GetString();
      }
    }
    read.OptionalInt(kDefaultFontSizePreference, &f_.default_font_size);
    read.OptionalInt(kDefaultMonospaceFontSizePreference, &f_.default_monospace_font_size);
    read.OptionalInt(kMinimumFontSizePreference, &f_.minimum_font_size);
    read.OptionalText(kDefaultEncodingPreference, &f_.default_encoding);
    read.TextList(kAdditionalArgumentsPreference, &f_.additional_arguments);
    read.TextList(kCommandLineSwitchesPreference, &f_.command_line_switches);
    read.Bool(kDisablePopupsPreference, &f_.disable_popups);
    read.Bool(kDisableDialogsPreference, &f_.disable_dialogs);
    read.Bool(kSafeDialogsPreference, &f_.safe_dialogs);
    bool transparent = false;
    read.Bool(kTransparentPreference, &transparent);
    // Only a starting value: a background colour given as text is read next and replaces it.
    if (transparent) background_color_ = 0u;
    std::string color;
    if (read.Text(kBackgroundColorOption, &color)) background_color_ = ParseColorString(color);
    read.OptionalText(kSafeDialogsMessagePreference, &f_.safe_dialogs_message);
    read.Bool(kKeyboardForwardingOffPreference, &f_.keyboard_forwarding_off);
    read.OptionalText(kEnableDocumentFeaturesPreference, &f_.enable_document_features);
    read.OptionalText(kDisableDocumentFeaturesPreference, &f_.disable_document_features);
    std::string preload;
    if (read.Text(kPreloadPreference, &preload)) {
      platform::base::FilePath path(preload);
      // A relative path is logged and not stored, so the page goes on without that preload script.
      if (IsAbsolutePreloadPath(path))
        f_.preload = path;
      else
        LOG(ERROR) << kRelativePreloadLog;
    }
    std::string kind;
    // Assigned in every case: a missing kind, or any other than the webview one, makes the page no
    // guest.
    f_.guest = read.Text(kPageKindOption, &kind) && kind == kPageKindWebview;
    read.Enum(kCodeCachePreference, kCodeCacheOptions, &f_.code_cache);
    read.Bool(kSpellcheckPreference, &f_.spellcheck);
    read.Bool(kSubframeIpcPreference, &f_.subframe_ipc);
    read.Bool(kPreferredSizeModePreference, &f_.preferred_size_mode);
    std::string policy;
    // The result is not needed: an unknown name leaves the policy at kAnimate, as set by
    // ResetToDefaults.
    if (read.Text(kImageAnimationPolicyPreference, &policy)) ParseImageAnimationPolicy(policy);
  }
  SaveLastPreferences();
}

// Records the values in effect, not the raw options: the sandbox entry is the outcome of
// IsSandboxed, so it is a plain boolean even when the option was never given. Texts that were not
// given are stored as empty ones.
void PagePreferences::SaveLastPreferences() {
  platform::base::Value::Dict snapshot;
  snapshot.Set(kNodeIntegrationPreference, f_.node_integration);
  snapshot.Set(kNodeInSubFramesPreference, f_.node_in_subframes);
  snapshot.Set(kSandboxPreference, IsSandboxed());
  snapshot.Set(kContextIsolationPreference, f_.context_isolation);
  snapshot.Set(kJavaScriptPreference, f_.javascript);
  snapshot.Set(kWebviewTagPreference, f_.webview_tag);
  snapshot.Set(kDisablePopupsPreference, f_.disable_popups);
  snapshot.Set(kWebSecurityPreference, f_.web_security);
  snapshot.Set(kAllowInsecureContentPreference, f_.allow_insecure_content);
  snapshot.Set(kExperimentalFeaturesPreference, f_.experimental_features);
  snapshot.Set(kEnableDocumentFeaturesPreference, f_.enable_document_features.value_or(""));
  snapshot.Set(kDisableDialogsPreference, f_.disable_dialogs);
  snapshot.Set(kSafeDialogsPreference, f_.safe_dialogs);
  snapshot.Set(kSafeDialogsMessagePreference, f_.safe_dialogs_message.value_or(""));
  snapshot_ = std::move(snapshot);
}

// True only when an embedder with an owner window is found and that window is hidden or minimized.
// A page without an embedder, or whose embedder has no window, counts as not hidden.
bool PagePreferences::EmbedderWindowHidden() const {
  const WebPage* page = WebPage::FromContents(contents_);
  const WebPage* embedder = page ? page->embedder() : nullptr;
  HostWindow* window = embedder ? OwnerWindowLink::Get(embedder->web_contents()) : nullptr;
  return window && (!window->IsVisible() || window->IsMinimized());
}

// Writes the fields over a record that the caller has already filled. Plain fields always replace
// what is there; font sizes, encoding and font families do so only when the options gave them.
// `renderer` may be null, and then the drop setting is skipped.
void PagePreferences::OverrideRendererPreferences(
    platform::content::WebPreferences* preferences,
    platform::content::RendererPreferences* renderer) const {
  preferences->javascript_enabled = f_.javascript;
  preferences->loads_images_automatically = f_.images;
  preferences->text_areas_are_resizable = f_.text_areas_resizable;
  preferences->image_animation_policy = static_cast<int32_t>(image_animation_policy_);
  preferences->autoplay_policy = f_.autoplay_policy;
  if (renderer) renderer->can_accept_load_drops = f_.navigate_on_drop;
  preferences->webgl1_enabled = f_.webgl;
  preferences->webgl2_enabled = f_.webgl;
  preferences->web_security_enabled = f_.web_security;
  preferences->allow_running_insecure_content = f_.allow_insecure_content;
  // The page's own fonts are those of text in no particular script.
  if (!f_.font_families.empty()) {
    // Only the entry of the common script is replaced in each table, so fonts the record holds for
    // particular scripts stay as they were.
    const std::string script(platform::content::kCommonScript);
    const std::pair<std::string_view, platform::content::ScriptFontFamilyMap*> tables[] = {
        {kFontFamilyStandard, &preferences->standard_font_family_map},
        {kFontFamilySerif, &preferences->serif_font_family_map},
        {kFontFamilySansSerif, &preferences->sans_serif_font_family_map},
        {kFontFamilyMonospace, &preferences->fixed_font_family_map},
        {kFontFamilyCursive, &preferences->cursive_font_family_map},
        {kFontFamilyFantasy, &preferences->fantasy_font_family_map},
        {kFontFamilyMath, &preferences->math_font_family_map},
    };
    for (const auto& [family, table] : tables) {
      auto it = f_.font_families.find(std::string(family));
      if (it != f_.font_families.end()) (*table)[script] = it->second;
    }
  }
  if (f_.default_font_size) preferences->default_font_size = *f_.default_font_size;
  if (f_.default_monospace_font_size)
    preferences->default_fixed_font_size = *f_.default_monospace_font_size;
  if (f_.minimum_font_size) preferences->minimum_font_size = *f_.minimum_font_size;
  if (f_.default_encoding) preferences->default_encoding = *f_.default_encoding;
  auto& flags = preferences->embedder_flags;
  flags[kFlagContextIsolation] = f_.context_isolation;
  flags[kFlagGuest] = f_.guest;
  // Worked out at the time of the call, unlike the flags around it, so the record shows the
  // window's state at that moment only.
  flags[kFlagEmbedderWindowHidden] = EmbedderWindowHidden();
  flags[kFlagOffscreen] = f_.offscreen;
  flags[kFlagNodeIntegration] = f_.node_integration;
  flags[kFlagNodeInWorker] = f_.node_in_worker;
  flags[kFlagNodeInSubFrames] = f_.node_in_subframes;
  flags[kFlagSpellcheck] = f_.spellcheck;
  flags[kFlagPlugins] = f_.plugins;
  flags[kFlagWebviewTag] = f_.webview_tag;
  preferences->v8_cache_options = f_.code_cache;
}

namespace {

// The engine's defaults, built once: each generic family's table, in the
// resources' family order, names the font of each script's resource.
const platform::content::WebPreferences& DefaultFontRecord() {
  using platform::content::kDefaultFontScripts;
  // The names are looked up on the first call and then kept for the life of the process, including
  // the choice between the resource bundle and the built-in names.
  static const platform::content::WebPreferences* record = [] {
    auto* defaults = new platform::content::WebPreferences();
    const std::array<platform::content::ScriptFontFamilyMap*, 5> tables = {
        &defaults->standard_font_family_map, &defaults->fixed_font_family_map,
        &defaults->serif_font_family_map,    &defaults->sans_serif_font_family_map,
        &defaults->cursive_font_family_map,
    };
    // Ties the five tables to the number of font resources. The build stops if a family or a
    // script is added on one side only; the order of `tables` is not checked, and it has to match
    // the family index passed to DefaultFontResourceId.
    static_assert(5 * kDefaultFontScripts.size() == platform::content::kDefaultFontResourceCount);
    for (size_t family = 0; family < tables.size(); ++family) {
      for (size_t script = 0; script < kDefaultFontScripts.size(); ++script) {
        const int id = platform::content::DefaultFontResourceId(static_cast<int>(family),
                                                                static_cast<int>(script));
        std::u16string name =
            platform::content::ResourceBundle::HasSharedInstance()
                ? platform::content::ResourceBundle::GetSharedInstance().GetLocalizedString(id)
                : std::u16string(platform::content::DefaultFontResourceName(id));
        (*tables[family])[std::string(kDefaultFontScripts[script])] =
            platform::base::UTF16ToUTF8(name);
      }
    }
    return defaults;
  }();
  return *record;
}

}  // namespace

// Overwrites the entry of every script in the default record and leaves other scripts alone. A
// page's own font for one of those scripts therefore has to be applied after this call, or the
// default replaces it. The fantasy and math tables are not touched.
void ApplyDefaultFontFamilies(platform::content::WebPreferences* preferences) {
  const platform::content::WebPreferences& defaults = DefaultFontRecord();
  const std::pair<const platform::content::ScriptFontFamilyMap*, platform::content::ScriptFontFamilyMap*>
      tables[] = {
          {&defaults.standard_font_family_map, &preferences->standard_font_family_map},
          {&defaults.fixed_font_family_map, &preferences->fixed_font_family_map},
          {&defaults.serif_font_family_map, &preferences->serif_font_family_map},
          {&defaults.sans_serif_font_family_map, &preferences->sans_serif_font_family_map},
          {&defaults.cursive_font_family_map, &preferences->cursive_font_family_map},
      };
  for (const auto& [from, to] : tables) {
    for (const auto& [script, font] : *from) (*to)[script] = font;
  }
}

uint32_t PagePreferences::RendererFlags() const {
  using namespace platform::content;
  uint32_t flags = 0;
  if (f_.javascript) flags |= kRendererFlagJavaScript;
  if (f_.node_integration) flags |= kRendererFlagNodeIntegration;
  if (f_.context_isolation) flags |= kRendererFlagContextIsolation;
  if (IsSandboxed()) flags |= kRendererFlagSandbox;
  if (f_.node_in_subframes) flags |= kRendererFlagNodeIntegrationInSubFrames;
  if (f_.node_in_worker) flags |= kRendererFlagNodeIntegrationInWorker;
  if (f_.spellcheck) flags |= kRendererFlagSpellcheck;
  if (f_.web_security) flags |= kRendererFlagWebSecurity;
  if (f_.offscreen) flags |= kRendererFlagOffscreen;
  if (f_.webview_tag) flags |= kRendererFlagGuestPageElement;
  return flags;
}

// Compares the text exactly, case included. An unknown text returns false and keeps the current
// policy.
bool PagePreferences::ParseImageAnimationPolicy(std::string_view text) {
  if (text == kImageAnimationAnimate)
    image_animation_policy_ = ImageAnimationPolicy::kAnimate;
  else if (text == kImageAnimationAnimateOnce)
    image_animation_policy_ = ImageAnimationPolicy::kAnimateOnce;
  else if (text == kImageAnimationNone)
    image_animation_policy_ = ImageAnimationPolicy::kNoAnimation;
  else
    return false;
  return true;
}

// ---- OffscreenContentsView --------------------------------------------------------------

OffscreenContentsView::OffscreenContentsView(bool transparent, PaintCallback paint)
    : transparent_(transparent), paint_(std::move(paint)) {}

OffscreenContentsView::~OffscreenContentsView() {
  StopObservingWindow();
  if (WebContents* contents = contents_.get()) {
    if (contents->GetContentsView() == this) contents->SetContentsView(nullptr);
  }
}

void OffscreenContentsView::SetWebContents(WebContents* contents) {
  if (WebContents* old = contents_.get()) {
    if (old->GetContentsView() == this) old->SetContentsView(nullptr);
  }
  contents_ = contents ? contents->GetWeakPtr() : platform::base::WeakPtr<WebContents>();
  if (!contents) return;
  contents->SetContentsView(this);
  if (OffscreenWidgetView* view = GetWidgetView()) view->ApplyTransparency();
}

OffscreenWidgetView* OffscreenContentsView::GetWidgetView() const {
  WebContents* contents = contents_.get();
  // Every widget view of a contents with this view is one this view made.
  return contents ? static_cast<OffscreenWidgetView*>(contents->GetWidgetView()) : nullptr;
}

void OffscreenContentsView::StopObservingWindow() {
  if (HostWindow* window = owner_window_.get()) window->RemoveObserver(this);
  owner_window_ = {};
}

void OffscreenContentsView::SetOwnerWindow(HostWindow* window) {
  StopObservingWindow();
  if (window) {
    owner_window_ = window->GetWeakPtr();
    window->AddObserver(this);
  }
  OnWindowResize();
}

platform::ui::Size OffscreenContentsView::OwnerSize() const {
  HostWindow* window = owner_window_.get();
  return window ? window->GetSize() : platform::ui::Size();
}

void OffscreenContentsView::SetPainting(bool painting) {
  painting_ = painting;
  if (OffscreenWidgetView* view = GetWidgetView()) view->SetPainting(painting);
}

bool OffscreenContentsView::IsPainting() const {
  OffscreenWidgetView* view = GetWidgetView();
  return view ? view->painting() : painting_;
}

void OffscreenContentsView::SetFrameRate(int rate) {
  frame_rate_ = rate;
  if (OffscreenWidgetView* view = GetWidgetView()) view->SetFrameRate(rate);
}

int OffscreenContentsView::GetFrameRate() const {
  OffscreenWidgetView* view = GetWidgetView();
  return view ? view->frame_rate() : frame_rate_;
}

platform::ui::Rect OffscreenContentsView::GetContainerBounds() const {
  OffscreenWidgetView* view = GetWidgetView();
  return view ? view->GetViewBounds() : platform::ui::Rect();
}

platform::content::WidgetView* OffscreenContentsView::CreateViewForWidget(
    platform::content::RenderWidgetHost* host) {
  if (host && host->GetWidgetView()) return host->GetWidgetView();
  OffscreenWidgetView* current = GetWidgetView();
  const int rate = current ? current->frame_rate() : frame_rate_;
  auto* view = new OffscreenWidgetView(transparent_, painting_, rate, paint_, host, nullptr,
                                       OwnerSize());
  // The page's background, else opaque white; a transparent view stays 0.
  std::optional<uint32_t> background;
  if (WebContents* contents = contents_.get()) background = contents->GetPageBaseBackgroundColor();
  view->SetBackgroundColor(background.value_or(0xFFFFFFFFu));
  view->ApplyTransparency();
  return view;
}

OffscreenWidgetView* OffscreenContentsView::CreateViewForChildWidget(
    platform::content::RenderWidgetHost* host) {
  OffscreenWidgetView* parent = GetWidgetView();
  const int rate = parent ? parent->frame_rate() : frame_rate_;
  return new OffscreenWidgetView(transparent_, painting_, rate, paint_, host, parent, OwnerSize());
}

void OffscreenContentsView::OnRenderViewReady() {
  if (OffscreenWidgetView* view = GetWidgetView()) view->ApplyTransparency();
}

void OffscreenContentsView::OnWindowResize() {
  if (OffscreenWidgetView* view = GetWidgetView()) view->SetSize(OwnerSize());
}

void OffscreenContentsView::OnWindowClosed() { StopObservingWindow(); }

// ---- GuestPageDelegate --------------------------------------------------------------

GuestPageDelegate::GuestPageDelegate(WebContents* embedder, WebPage* guest)
    : embedder_(embedder ? embedder->GetWeakPtr() : platform::base::WeakPtr<WebContents>()),
      guest_(guest) {}

// The embedder's zoom controller holds this object as an observer, so it has to be unregistered
// before the memory goes.
GuestPageDelegate::~GuestPageDelegate() { StopObservingEmbedderZoom(); }

// Looked up on each use and not stored, so there is no pointer to keep in step with the guest.
// Null when there is no guest.
PageZoomController* GuestPageDelegate::GuestZoomController() const {
  return guest_ ? PageZoomController::FromWebContents(guest_->web_contents()) : nullptr;
}

// Moves the guest to a new embedder, and can be called again for another one. Constructing the
// delegate records the embedder but observes nothing; zoom is followed only after this call.
void GuestPageDelegate::FollowEmbedderZoom(WebContents* embedder) {
  embedder_ = embedder ? embedder->GetWeakPtr() : platform::base::WeakPtr<WebContents>();
  // The old controller has to be left before embedder_zoom_ is overwritten, or this object would
  // stay registered there with no pointer left to remove it by.
  StopObservingEmbedderZoom();
  embedder_zoom_ = PageZoomController::FromWebContents(embedder);
  if (embedder_zoom_) embedder_zoom_->AddObserver(this);
  if (PageZoomController* own = GuestZoomController())
    own->SetEmbedderZoomController(embedder_zoom_);
}

std::string_view GuestPageDelegate::AttachToEmbedder(WebContents* embedder,
                                                    int32_t frame_routing_id) {
  WebContents* guest = guest_ ? guest_->web_contents() : nullptr;
  if (!embedder || !guest) return kGuestAttachNoFrameError;
  platform::content::RenderFrameHost* main = embedder->GetPrimaryMainFrame();
  platform::content::RenderFrameHost* frame =
      main && main->GetProcess()
          ? platform::content::RenderFrameHost::FromID(main->GetProcess()->GetID(), frame_routing_id)
          : nullptr;
  if (!frame || frame->GetWebContents() != embedder || !frame->GetParent())
    return kGuestAttachNoFrameError;
  // Neither the pages the embedder is shown in nor the pages that embed it
  // may be the guest: each walk outward must end.
  for (WebContents* page = embedder; page; page = page->GetOuterWebContents()) {
    if (page == guest) return kGuestAttachCycleError;
  }
  for (WebPage* page = WebPage::FromContents(embedder); page; page = page->embedder()) {
    if (page == guest_) return kGuestAttachCycleError;
  }
  if (!embedder->AttachInnerWebContents(guest, frame)) return kGuestAttachFrameTakenError;
  FollowEmbedderZoom(embedder);
  return {};
}

std::unique_ptr<WebContents> GuestPageDelegate::CreateNewGuestPage(
    const WebContents::CreateParams& params) {
  WebContents* embedder = embedder_.get();
  if (!embedder) return nullptr;
  WebContents::CreateParams create = params;
  // The new page opens from the window its embedder is shown in.
  WebPage* embedder_page = WebPage::FromContents(embedder);
  HostWindow* window = embedder_page ? embedder_page->owner_window() : nullptr;
  create.parent_native_view =
      window && !window->IsClosed() ? reinterpret_cast<uintptr_t>(window->GetNativeWindowHandle()) : 0;
  std::unique_ptr<WebContents> contents = WebContents::Create(create);
  if (create.opener_suppressed) return contents;
  // Its view shows unless the page starts hidden.
  if (!create.initially_hidden) contents->WasShown();
  return contents;
}

platform::base::WeakPtr<platform::content::GuestDelegate> GuestPageDelegate::GetWeakPtr() {
  return weak_factory_.GetWeakPtr();
}

// Clearing the pointer makes a second call do nothing, so the destructor can run after the
// controller has already gone.
void GuestPageDelegate::StopObservingEmbedderZoom() {
  if (!embedder_zoom_) return;
  embedder_zoom_->RemoveObserver(this);
  embedder_zoom_ = nullptr;
}

// Copies the embedder's new level to the guest. A temporary change stays temporary there, and in
// both cases the guest's default factor is moved along with it.
void GuestPageDelegate::OnZoomChanged(const ZoomChange& change) {
  // Null is tested on its own because embedder_ yields null once the embedder is gone, and two
  // nulls would otherwise pass as a match.
  if (!change.contents || change.contents != embedder_.get()) return;
  PageZoomController* own = GuestZoomController();
  if (!own) return;
  if (change.temporary) {
    own->SetTemporaryZoomLevel(change.new_level);
  } else {
    // Nothing is set when the guest already has this level, which avoids a needless zoom change;
    // the default factor is then left as it is too.
    if (platform::content::ZoomValuesEqual(own->GetZoomLevel(), change.new_level)) return;
    own->SetZoomLevel(change.new_level);
  }
  own->SetDefaultZoomFactor(platform::content::ZoomLevelToZoomFactor(change.new_level));
}

// The only controller observed is the embedder's, so the argument need not be compared. The
// pointer is dropped here so that the destructor does not use a controller that no longer exists.
void GuestPageDelegate::OnZoomControllerDestroyed(PageZoomController* controller) {
  StopObservingEmbedderZoom();
}

}  // namespace brivanel
