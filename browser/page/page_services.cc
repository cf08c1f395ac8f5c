#include "browser/page/page_services.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "browser/api/window/top_level_window_names.h"
#include "browser/api/page/web_page_names.h"
#include "browser/ui/names.h"
#include "common/bindings/color_util.h"
#include "common/bindings/value_converter.h"
#include "common/node/names.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/content/font_resources.h"
#include "platform/content/names.h"
#include "platform/content/render_process_host.h"
#include "platform/content/resource_bundle.h"
#include "platform/binding/converter.h"

namespace brivanel {
namespace {

const int kPagePreferencesKey = 0;
const int kPageZoomControllerKey = 0;

using platform::content::WebContents;

// Every live PagePreferences, in order of creation.
std::vector<PagePreferences*>& LivePreferences() {
  static auto* list = new std::vector<PagePreferences*>();
  return *list;
}

}  // namespace

PagePreferences::PagePreferences() { LivePreferences().push_back(this); }

PagePreferences::~PagePreferences() {
  auto& list = LivePreferences();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

WebContents* PagePreferences::FindWebPageByRenderProcess(int process_id) {
  for (PagePreferences* preferences : LivePreferences()) {
    if (!preferences->contents_) continue;
    for (platform::content::RenderProcessHost* process : preferences->contents_->GetProcesses()) {
      if (process->GetID() == process_id) return preferences->contents_;
    }
  }
  return nullptr;
}

bool PagePreferences::IsSandboxed() const {
  if (sandbox_) return *sandbox_;
  return !node_integration_ && !node_in_worker_;
}

void PagePreferences::AppendDefaultCommandLineSwitches(platform::base::CommandLine* command_line) {
  PagePreferences().AppendCommandLineSwitches(command_line, /*is_sub_frame=*/false);
}

void PagePreferences::AppendCommandLineSwitches(platform::base::CommandLine* command_line,
                                                bool is_sub_frame) const {
  const bool forced_sandbox = is_sub_frame && !node_in_subframes_;
  if (IsSandboxed() || forced_sandbox) {
    command_line->AppendSwitch(kEnableSandboxSwitch);
  } else if (!command_line->HasSwitch(kEnableSandboxSwitch)) {
    // The application's own request for a sandbox everywhere still wins.
    command_line->AppendSwitch(platform::content::kNoSandboxSwitch);
  }
  if (node_in_worker_) command_line->AppendSwitch(kNodeInWorkerSwitch);
}

// ---- PagePreferences --------------------------------------------------------------

PagePreferences* PagePreferences::Create(WebContents* contents, const ScriptDictionary& options) {
  auto preferences = std::unique_ptr<PagePreferences>(new PagePreferences());
  preferences->contents_ = contents;
  preferences->SetFromOptions(options);
  PagePreferences* raw = preferences.get();
  contents->SetUserData(&kPagePreferencesKey, std::move(preferences));
  return raw;
}

PagePreferences* PagePreferences::FromWebPage(const WebContents* contents) {
  return contents ? static_cast<PagePreferences*>(contents->GetUserData(&kPagePreferencesKey))
                  : nullptr;
}

void PagePreferences::Remove(WebContents* contents) {
  if (contents) contents->RemoveUserData(&kPagePreferencesKey);
}

uint32_t PagePreferences::RendererFlagsFromOptions(const ScriptDictionary& options) {
  PagePreferences preferences;
  preferences.SetFromOptions(options);
  return preferences.RendererFlags();
}

void PagePreferences::SetFromOptions(const ScriptDictionary& options) {
  WebContents* contents = contents_;
  *this = PagePreferences();
  contents_ = contents;
  if (options.IsEmpty()) return;
  platform::binding::ConvertFromV8(options.isolate(), options.GetHandle(), &options_);
  options.Get(kOffscreenOption, &offscreen_);
  std::string color;
  if (options.Get(kBackgroundColorOption, &color)) background_color_ = ParseColorString(color);
  options.Get(kKeyboardForwardingOffPreference, &keyboard_forwarding_off_);
  options.Get(kKeepFullScreenInPagePreference, &keep_full_screen_in_page_);
  options.Get(kPreferredSizeModePreference, &preferred_size_mode_);
  std::string preload;
  if (options.Get(kPreloadPreference, &preload) && !preload.empty()) {
    platform::base::FilePath path(preload);
    if (path.IsAbsolute())
      preload_ = path;
    else
      LOG(ERROR) << kRelativePreloadLog;
  }
  options.Get(kWebSecurityPreference, &web_security_);
  options.Get(kJavaScriptPreference, &javascript_);
  options.Get(kNodeIntegrationPreference, &node_integration_);
  options.Get(kContextIsolationPreference, &context_isolation_);
  bool sandbox = false;
  if (options.Get(kSandboxPreference, &sandbox)) sandbox_ = sandbox;
  options.Get(kNodeInSubFramesPreference, &node_in_subframes_);
  options.Get(kNodeInWorkerPreference, &node_in_worker_);
  options.Get(kSpellcheckPreference, &spellcheck_);
  options.Get(kSubframeIpcPreference, &subframe_ipc_);
  std::string policy;
  if (options.Get(kImageAnimationPolicyPreference, &policy)) ParseImageAnimationPolicy(policy);
  options.Get(kDisablePopupsPreference, &disable_popups_);
  if (const platform::base::Value::Dict* families = options_.FindDict(kDefaultFontFamilyPreference)) {
    for (const auto& [family, name] : *families) {
      if (name.is_string()) font_families_[family] = name.GetString();
    }
  }
  int32_t size = 0;
  if (options.Get(kDefaultFontSizePreference, &size)) default_font_size_ = size;
  if (options.Get(kDefaultMonospaceFontSizePreference, &size)) default_monospace_font_size_ = size;
  if (options.Get(kMinimumFontSizePreference, &size)) minimum_font_size_ = size;
  std::string encoding;
  if (options.Get(kDefaultEncodingPreference, &encoding)) default_encoding_ = encoding;
}

void PagePreferences::OverrideRendererPreferences(platform::content::WebPreferences* preferences,
                                                  platform::content::RendererPreferences*) const {
  preferences->javascript_enabled = javascript_;
  preferences->web_security_enabled = web_security_;
  preferences->image_animation_policy = static_cast<int32_t>(image_animation_policy_);
  // The page's own fonts are those of text in no particular script.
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
    auto it = font_families_.find(std::string(family));
    if (it != font_families_.end()) (*table)[script] = it->second;
  }
  if (default_font_size_) preferences->default_font_size = *default_font_size_;
  if (default_monospace_font_size_)
    preferences->default_fixed_font_size = *default_monospace_font_size_;
  if (minimum_font_size_) preferences->minimum_font_size = *minimum_font_size_;
  if (default_encoding_) preferences->default_encoding = *default_encoding_;
}

namespace {

// The engine's defaults, built once: each generic family's table, in the
// resources' family order, names the font of each script's resource.
const platform::content::WebPreferences& DefaultFontRecord() {
  using platform::content::kDefaultFontScripts;
  static const platform::content::WebPreferences* record = [] {
    auto* defaults = new platform::content::WebPreferences();
    const std::array<platform::content::ScriptFontFamilyMap*, 5> tables = {
        &defaults->standard_font_family_map, &defaults->fixed_font_family_map,
        &defaults->serif_font_family_map,    &defaults->sans_serif_font_family_map,
        &defaults->cursive_font_family_map,
    };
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
  if (javascript_) flags |= kRendererFlagJavaScript;
  if (node_integration_) flags |= kRendererFlagNodeIntegration;
  if (context_isolation_) flags |= kRendererFlagContextIsolation;
  if (IsSandboxed()) flags |= kRendererFlagSandbox;
  if (node_in_subframes_) flags |= kRendererFlagNodeIntegrationInSubFrames;
  if (node_in_worker_) flags |= kRendererFlagNodeIntegrationInWorker;
  if (spellcheck_) flags |= kRendererFlagSpellcheck;
  if (web_security_) flags |= kRendererFlagWebSecurity;
  if (offscreen_) flags |= kRendererFlagOffscreen;
  return flags;
}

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

// ---- PageZoomController --------------------------------------------------------------

PageZoomController* PageZoomController::GetOrCreate(WebContents* contents) {
  if (PageZoomController* existing = FromWebContents(contents)) return existing;
  auto controller = std::unique_ptr<PageZoomController>(new PageZoomController());
  PageZoomController* raw = controller.get();
  contents->SetUserData(&kPageZoomControllerKey, std::move(controller));
  return raw;
}

PageZoomController* PageZoomController::FromWebContents(const WebContents* contents) {
  return contents
             ? static_cast<PageZoomController*>(contents->GetUserData(&kPageZoomControllerKey))
             : nullptr;
}

// ---- OffscreenContentsView --------------------------------------------------------------

OffscreenContentsView::OffscreenContentsView(bool transparent, PaintCallback paint)
    : transparent_(transparent), paint_(std::move(paint)) {}

OffscreenContentsView::~OffscreenContentsView() = default;

void OffscreenContentsView::SetWebContents(WebContents* contents) {
  contents_ = contents ? contents->GetWeakPtr() : platform::base::WeakPtr<WebContents>();
}

void OffscreenContentsView::SetOwnerWindow(HostWindow* window) {
  owner_window_ = window ? window->GetWeakPtr() : platform::base::WeakPtr<HostWindow>();
}

void OffscreenContentsView::Paint(const platform::ui::Rect& dirty,
                                  const platform::ui::Image& frame) {
  if (painting_ && paint_) paint_.Run(dirty, frame);
}

// ---- GuestPageDelegate --------------------------------------------------------------

GuestPageDelegate::GuestPageDelegate(WebContents* embedder, WebPage* guest)
    : embedder_(embedder ? embedder->GetWeakPtr() : platform::base::WeakPtr<WebContents>()),
      guest_(guest) {}

GuestPageDelegate::~GuestPageDelegate() = default;

}  // namespace brivanel
