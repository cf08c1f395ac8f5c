#include "browser/extensions/api/tabs/tabs_functions.h"

#include <cmath>

#include "browser/api/page/web_page.h"
#include "browser/extensions/api/api_names.h"
#include "browser/extensions/extension_api_names.h"
#include "browser/extensions/api/function_args.h"
#include "browser/extensions/session_extension_system.h"
#include "browser/page/page_zoom_controller.h"
#include "browser/session_context.h"
#include "platform/base/command_line.h"
#include "platform/base/strings.h"
#include "platform/content/browser_context.h"
#include "platform/content/frame_tree.h"
#include "platform/content/host_zoom_map.h"
#include "platform/content/names.h"
#include "platform/content/navigation_controller.h"
#include "platform/content/navigation_entry.h"
#include "platform/content/page_zoom.h"
#include "platform/content/web_contents.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/names.h"
#include "platform/net/url_match_pattern.h"

namespace brivanel {

namespace base = platform::base;
namespace content = platform::content;
namespace extensions = platform::extensions;
using extensions::ResponseAction;
using extensions::ResponseValue;

namespace tabs {

namespace {

bool HoldsPermission(const extensions::Extension* extension, std::string_view permission) {
  return extension && extension->HasPermission(permission);
}

bool ListMatches(const base::Value::List* list, const base::Url& url) {
  if (!list) return false;
  for (const base::Value& entry : *list) {
    const std::string* text = entry.GetIfString();
    if (!text) continue;
    platform::net::UrlMatchPattern pattern;
    if (pattern.Parse(*text) == platform::net::UrlMatchPattern::ParseResult::kSuccess &&
        pattern.MatchesUrl(url))
      return true;
  }
  return false;
}

// The page's address as the tabs functions see it.
base::Url CurrentUrl(const WebPage* page) {
  content::WebContents* contents = page ? page->web_contents() : nullptr;
  return contents ? contents->GetLastCommittedURL() : base::Url();
}

}  // namespace

bool HasHostPermission(const extensions::Extension* extension, const base::Url& url) {
  if (!extension || !url.is_valid()) return false;
  const base::Value::Dict& manifest = extension->manifest();
  // Version 2 lists hosts among its permissions; version 3 apart.
  return ListMatches(manifest.FindList(extensions::kHostPermissionsKey), url) ||
         ListMatches(manifest.FindList(extensions::kPermissionsKey), url);
}

bool CanAccessTab(const extensions::Extension* extension, const WebPage* page) {
  if (!extension || !page) return false;
  return HoldsPermission(extension, kTabsApiPermission) ||
         HasHostPermission(extension, CurrentUrl(page));
}

bool IsRestrictedUrl(const extensions::Extension* extension, const base::Url& url) {
  if (url.SchemeIs(content::kInternalPagesScheme) || url.SchemeIs(kUntrustedPagesScheme) ||
      url.SchemeIs(content::kDevToolsScheme))
    return true;
  if (url.SchemeIs(content::kExtensionScheme))
    return !extension || url.host() != extension->id();
  return false;
}

bool MatchesWildcard(std::u16string_view text, std::u16string_view pattern) {
  // Iterative glob with one back-tracking point: linear in practice and
  // never recursive, whatever the pattern holds.
  size_t t = 0, p = 0, star = std::u16string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = t;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

std::variant<base::Url, std::string> PrepareNavigationUrl(const std::string& text,
                                                          const extensions::Extension* extension,
                                                          content::BrowserContext* context) {
  base::Url url(text);
  // Not a URL: a path of the extension, resolved as a reference (so a
  // broken absolute URL stays broken).
  if (!url.is_valid() && extension) url = base::Url(extension->url()).Resolve(text);
  if (!url.is_valid())
    return base::StringPrintf(std::string(kInvalidUrlErrorFormat).c_str(), text.c_str());
  if (url.SchemeIs(kScriptScheme)) return std::string(kScriptUrlError);
  if (url.SchemeIs(content::kInternalPagesScheme)) {
    for (std::string_view host : kRendererDebugHosts)
      if (url.host() == host) return std::string(kNotAllowedError);
    for (std::string_view host : kRefusedInternalHosts)
      if (url.host() == host) return std::string(kNotAllowedError);
  }
  if (url.SchemeIs(content::kDevToolsScheme) && !HoldsPermission(extension, kDevToolsPermission) &&
      !HoldsPermission(extension, kDebuggerPermission))
    return std::string(kDevToolsUrlError);
  if (url.SchemeIs(kUntrustedPagesScheme)) return std::string(kUntrustedPageUrlError);
  if (url.SchemeIsFile()) {
    bool allowed = base::CommandLine::InitializedForCurrentProcess() &&
                   base::CommandLine::ForCurrentProcess()->HasSwitch(kExtensionsFileAccessSwitch);
    if (!allowed && extension)
      if (SessionExtensionSystem* system = SessionExtensionSystem::Get(context))
        allowed = system->extension_prefs()->AllowFileAccess(extension->id());
    if (!allowed) return std::string(kFileUrlError);
  }
  return url;
}

}  // namespace tabs

namespace {

struct RecordFields {
  bool active = true;
  bool audio = true;
};

// The tab record of `page` as `extension` may see it.
base::Value::Dict TabRecord(const WebPage* page, const extensions::Extension* extension,
                            RecordFields fields) {
  base::Value::Dict record;
  record.Set(kApiTabIdKey, page ? page->GetId() : kNoTabId);
  record.Set(kApiTabIndexKey, -1);
  record.Set(kTabWindowIdKey, -1);
  record.Set(kTabHighlightedKey, false);
  record.Set(kTabPinnedKey, false);
  record.Set(kTabDiscardedKey, false);
  record.Set(kTabAutoDiscardableKey, true);
  record.Set(kTabGroupIdKey, -1);
  content::WebContents* contents = page ? page->web_contents() : nullptr;
  record.Set(kTabIncognitoKey, contents && contents->GetBrowserContext()->IsOffTheRecord());
  if (!contents) {
    record.Set(kApiTabActiveKey, false);
    return record;
  }
  if (tabs::CanAccessTab(extension, page)) {
    record.Set(kApiTabUrlKey, contents->GetLastCommittedURL().possibly_invalid_spec());
    record.Set(kApiTabTitleKey, base::UTF16ToUTF8(contents->GetTitle()));
  }
  if (fields.active) record.Set(kApiTabActiveKey, contents->IsVisible());
  if (fields.audio) {
    record.Set(kApiTabAudibleKey, contents->IsCurrentlyAudible());
    base::Value::Dict muted;
    muted.Set(kTabMutedKey, contents->IsAudioMuted());
    if (contents->IsAudioMuted()) muted.Set(kTabMutedReasonKey, kMutedReasonExtension);
    record.Set(kTabMutedInfoKey, std::move(muted));
  }
  return record;
}

// The live page of a tab id that has platform contents, in the caller's
// session, else null: an extension reaches no page of a session it is not
// installed in, just as its queries never list one.
WebPage* PageOfTab(int tab_id, const extensions::ExtensionFunction& function) {
  WebPage* page = tab_id < 0 ? nullptr : WebPage::FromId(tab_id);
  if (!page || !page->web_contents()) return nullptr;
  if (function.browser_context() &&
      page->web_contents()->GetBrowserContext() != function.browser_context())
    return nullptr;
  return page;
}

ResponseAction Now(ResponseValue value) { return ResponseAction::RespondNow(std::move(value)); }
ResponseAction NoSuchTab() { return Now(ResponseValue::Error(std::string(kNoSuchTabError))); }
ResponseAction BadTabId() {
  return Now(ResponseValue::BadArguments(std::string(kExpectedTabIdArgument)));
}

// The zoom controller of a page, made when missing.
PageZoomController* ZoomOf(WebPage* page) {
  if (PageZoomController* controller = page->zoom_controller()) return controller;
  return PageZoomController::GetOrCreate(page->web_contents());
}

}  // namespace

ResponseAction TabQueryFunction::Run() {
  const base::Value::Dict* query = OptionalDictArg(args(), 0);
  if (!query) return Now(ResponseValue::BadArguments(std::string(kExpectedDictionaryArgument)));
  auto optional_bool = [&](std::string_view key, std::optional<bool>* out) {
    const base::Value* value = query->Find(key);
    if (!value || value->is_none()) return true;
    if (!value->is_bool()) return false;
    *out = value->GetBool();
    return true;
  };
  std::optional<bool> active, audible, muted;
  if (!optional_bool(kApiTabActiveKey, &active) || !optional_bool(kApiTabAudibleKey, &audible) ||
      !optional_bool(kTabMutedKey, &muted))
    return Now(ResponseValue::BadArguments(std::string(kExpectedDictionaryArgument)));
  std::optional<std::u16string> title;
  if (const base::Value* value = query->Find(kApiTabTitleKey); value && !value->is_none()) {
    if (!value->is_string())
      return Now(ResponseValue::BadArguments(std::string(kExpectedDictionaryArgument)));
    title = base::UTF8ToUTF16(value->GetString());
  }
  // One pattern or a list of them.
  std::vector<platform::net::UrlMatchPattern> patterns;
  if (const base::Value* value = query->Find(kApiTabUrlKey); value && !value->is_none()) {
    std::vector<std::string> texts;
    if (value->is_string()) {
      texts.push_back(value->GetString());
    } else if (value->is_list()) {
      for (const base::Value& entry : value->GetList()) {
        if (!entry.is_string())
          return Now(ResponseValue::BadArguments(std::string(kExpectedDictionaryArgument)));
        texts.push_back(entry.GetString());
      }
    } else {
      return Now(ResponseValue::BadArguments(std::string(kExpectedDictionaryArgument)));
    }
    for (const std::string& text : texts) {
      platform::net::UrlMatchPattern pattern(platform::net::UrlMatchPattern::kAllSchemes);
      auto result = pattern.Parse(text);
      if (result != platform::net::UrlMatchPattern::ParseResult::kSuccess)
        return Now(ResponseValue::Error(
            std::string(platform::net::UrlMatchPattern::GetParseResultString(result))));
      patterns.push_back(std::move(pattern));
    }
  }

  base::Value::List result;
  for (WebPage* page : WebPage::GetAll()) {
    content::WebContents* contents = page->web_contents();
    if (!contents || contents->GetBrowserContext() != browser_context()) continue;
    if (audible && *audible != contents->IsCurrentlyAudible()) continue;
    if (muted && *muted != contents->IsAudioMuted()) continue;
    if (active && *active != contents->IsVisible()) continue;
    if (title || !patterns.empty()) {
      if (!tabs::CanAccessTab(extension().get(), page)) continue;
      if (title && !tabs::MatchesWildcard(contents->GetTitle(), *title)) continue;
      if (!patterns.empty()) {
        bool any = false;
        for (const auto& pattern : patterns) any = any || pattern.MatchesUrl(contents->GetLastCommittedURL());
        if (!any) continue;
      }
    }
    result.Append(TabRecord(page, extension().get(), {}));
  }
  return Now(ResponseValue::OneResult(base::Value(std::move(result))));
}

ResponseAction TabGetFunction::Run() {
  // The tab id is required here.
  if (args().empty() || !args()[0].is_int()) return BadTabId();
  WebPage* page = PageOfTab(args()[0].GetInt(), *this);
  if (!page) return NoSuchTab();
  return Now(ResponseValue::OneResult(
      base::Value(TabRecord(page, extension().get(), {.active = true, .audio = false}))));
}

ResponseAction TabGetCurrentFunction::Run() {
  WebPage* page = PageOfTab(caller().tab_id, *this);
  if (!page) return Now(ResponseValue::NoResult());
  return Now(ResponseValue::OneResult(base::Value(TabRecord(page, extension().get(), {}))));
}

ResponseAction TabReloadFunction::Run() {
  std::optional<int> tab_id = OptionalIntArg(args(), 0, kNoTabId);
  const base::Value::Dict* properties = OptionalDictArg(args(), 1);
  if (!tab_id || !properties) return BadTabId();
  WebPage* page = PageOfTab(*tab_id, *this);
  if (!page) return NoSuchTab();
  bool bypass = properties->FindBool(kBypassCacheKey).value_or(false);
  page->web_contents()->GetController().Reload(
      bypass ? content::ReloadType::kBypassingCache : content::ReloadType::kNormal,
      /*check_for_repost=*/true);
  return Now(ResponseValue::NoResult());
}

ResponseAction TabUpdateFunction::Run() {
  std::optional<int> tab_id = OptionalIntArg(args(), 0, kNoTabId);
  const base::Value::Dict* properties = OptionalDictArg(args(), 1);
  if (!tab_id || !properties) return BadTabId();
  const base::Value* url_value = properties->Find(kApiTabUrlKey);
  const base::Value* muted_value = properties->Find(kTabMutedKey);
  if ((url_value && !url_value->is_none() && !url_value->is_string()) ||
      (muted_value && !muted_value->is_none() && !muted_value->is_bool()))
    return Now(ResponseValue::BadArguments(std::string(kExpectedDictionaryArgument)));
  WebPage* page = PageOfTab(*tab_id, *this);
  if (!page) return NoSuchTab();
  content::WebContents* contents = page->web_contents();
  // The address is checked before anything changes: a refused one leaves
  // the mute as it was too.
  if (url_value && url_value->is_string()) {
    auto prepared =
        tabs::PrepareNavigationUrl(url_value->GetString(), extension().get(), browser_context());
    if (auto* error = std::get_if<std::string>(&prepared)) return Now(ResponseValue::Error(*error));
    content::LoadURLParams params(std::get<base::Url>(prepared));
    params.transition_type = content::kPageTransitionLink | content::kPageTransitionFromApi;
    contents->GetController().LoadURLWithParams(params);
  }
  if (muted_value && muted_value->is_bool()) contents->SetAudioMuted(muted_value->GetBool());
  // The page may have gone while loading.
  WebPage* after = WebPage::FromContents(contents);
  return Now(ResponseValue::OneResult(base::Value(TabRecord(after, extension().get(), {}))));
}

ResponseAction TabGetZoomFunction::Run() {
  std::optional<int> tab_id = OptionalIntArg(args(), 0, kNoTabId);
  if (!tab_id) return BadTabId();
  WebPage* page = PageOfTab(*tab_id, *this);
  if (!page) return NoSuchTab();
  double factor = content::ZoomLevelToZoomFactor(ZoomOf(page)->GetZoomLevel());
  return Now(ResponseValue::OneResult(base::Value(factor)));
}

ResponseAction TabSetZoomFunction::Run() {
  // (tabId?, factor): a lone number is the factor.
  const bool lone_factor = args().size() == 1 && (args()[0].is_double() || args()[0].is_int());
  std::optional<int> tab_id = lone_factor ? kNoTabId : OptionalIntArg(args(), 0, kNoTabId);
  if (!tab_id) return BadTabId();
  size_t factor_index = lone_factor ? 0 : 1;
  if (factor_index >= args().size() ||
      !(args()[factor_index].is_double() || args()[factor_index].is_int()) ||
      !std::isfinite(args()[factor_index].GetDouble()))
    return Now(ResponseValue::BadArguments(std::string(kExpectedNumberArgument)));
  double factor = args()[factor_index].GetDouble();
  WebPage* page = PageOfTab(*tab_id, *this);
  if (!page) return NoSuchTab();
  if (tabs::IsRestrictedUrl(extension().get(), page->web_contents()->GetLastCommittedURL()))
    return Now(ResponseValue::Error(std::string(kRestrictedUrlError)));
  PageZoomController* zoom = ZoomOf(page);
  // 0 (or less) restores the page's default: its own default factor when
  // one was set, else its session's default level.
  double level = 0;
  if (factor > 0) {
    level = content::ZoomFactorToZoomLevel(factor);
  } else if (zoom->default_zoom_factor() != PageZoomController::kFactorNotSet) {
    level = content::ZoomFactorToZoomLevel(zoom->default_zoom_factor());
  } else if (content::StoragePartition* partition =
                 page->web_contents()->GetBrowserContext()->GetDefaultStoragePartition()) {
    level = partition->GetHostZoomMap()->GetDefaultZoomLevel();
  }
  zoom->SetZoomLevel(level);
  return Now(ResponseValue::NoResult());
}

ResponseAction TabGetZoomSettingsFunction::Run() {
  std::optional<int> tab_id = OptionalIntArg(args(), 0, kNoTabId);
  if (!tab_id) return BadTabId();
  WebPage* page = PageOfTab(*tab_id, *this);
  if (!page) return NoSuchTab();
  // Controller modes: 0 default, 1 isolated, 2 manual, 3 disabled.
  int mode = 1, scope = 2;
  switch (ZoomOf(page)->zoom_mode()) {
    case 0: mode = 1; scope = 1; break;
    case 1: mode = 1; scope = 2; break;
    case 2: mode = 2; scope = 2; break;
    case 3: mode = 3; scope = 2; break;
  }
  base::Value::Dict settings;
  settings.Set(kZoomModeKey, kZoomModeNames[mode]);
  settings.Set(kZoomScopeKey, kZoomScopeNames[scope]);
  content::StoragePartition* partition =
      page->web_contents()->GetBrowserContext()->GetDefaultStoragePartition();
  double default_level = partition ? partition->GetHostZoomMap()->GetDefaultZoomLevel() : 0;
  settings.Set(kDefaultZoomFactorKey, content::ZoomLevelToZoomFactor(default_level));
  return Now(ResponseValue::OneResult(base::Value(std::move(settings))));
}

ResponseAction TabSetZoomSettingsFunction::Run() {
  std::optional<int> tab_id = OptionalIntArg(args(), 0, kNoTabId);
  const base::Value::Dict* settings = OptionalDictArg(args(), 1);
  if (!tab_id || !settings) return BadTabId();
  auto index_of = [](const base::Value::Dict& dict, std::string_view key, auto names,
                     int* out) {
    *out = 0;
    const base::Value* value = dict.Find(key);
    if (!value || value->is_none()) return true;
    if (!value->is_string()) return false;
    for (size_t i = 1; i < names.size(); ++i)
      if (names[i] == value->GetString()) {
        *out = static_cast<int>(i);
        return true;
      }
    return false;
  };
  int mode = 0, scope = 0;
  if (!index_of(*settings, kZoomModeKey, kZoomModeNames, &mode) ||
      !index_of(*settings, kZoomScopeKey, kZoomScopeNames, &scope))
    return Now(ResponseValue::BadArguments(std::string(kBadZoomSettingsText)));
  WebPage* page = PageOfTab(*tab_id, *this);
  if (!page) return NoSuchTab();
  if (tabs::IsRestrictedUrl(extension().get(), page->web_contents()->GetLastCommittedURL()))
    return Now(ResponseValue::Error(std::string(kRestrictedUrlError)));
  if (scope == 1 && (mode == 2 || mode == 3))
    return Now(ResponseValue::Error(std::string(kPerOriginOnlyInAutomaticError)));
  int controller_mode = 0;
  switch (mode) {
    case 0:
    case 1: controller_mode = scope == 2 ? 1 : 0; break;
    case 2: controller_mode = 2; break;
    case 3: controller_mode = 3; break;
  }
  ZoomOf(page)->SetZoomMode(controller_mode);
  return Now(ResponseValue::NoResult());
}

}  // namespace brivanel
