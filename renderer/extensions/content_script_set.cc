#include "renderer/extensions/content_script_set.h"

#include <string_view>
#include <utility>

#include "platform/content/names.h"

namespace brivanel {

namespace {

using platform::net::UrlMatchPattern;

std::vector<UrlMatchPattern> ParsePatterns(const std::vector<std::string>& texts) {
  std::vector<UrlMatchPattern> patterns;
  patterns.reserve(texts.size());
  for (const std::string& text : texts) {
    // The application's own schemes are pages like the web's; which ones
    // never get scripts is MatchesFrame's to say.
    UrlMatchPattern pattern(UrlMatchPattern::kAllSchemes);
    // One that does not parse matches nothing: it stays out.
    if (pattern.Parse(text) == UrlMatchPattern::ParseResult::kSuccess)
      patterns.push_back(std::move(pattern));
  }
  return patterns;
}

bool AnyMatches(const std::vector<UrlMatchPattern>& patterns, const platform::base::Url& url) {
  for (const UrlMatchPattern& pattern : patterns) {
    if (pattern.MatchesUrl(url)) return true;
  }
  return false;
}

}  // namespace

bool ContentScript::MatchesFrame(const platform::base::Url& url,
                                 const platform::base::Url& origin_url, bool main_frame) const {
  if (!main_frame && !item.all_frames) return false;
  // Extensions' own pages, the DevTools and documents made of their URL
  // alone are nobody's to script.
  for (std::string_view scheme : {platform::content::kExtensionScheme,
                                  platform::content::kDevToolsScheme, std::string_view("data"),
                                  std::string_view("blob"), std::string_view("javascript")}) {
    if (url.SchemeIs(scheme)) return false;
  }
  const platform::base::Url* tested = &url;
  // An about:blank or about:srcdoc document has no URL of its own to
  // match: with the script's consent its creator's origin stands in.
  if (url.SchemeIs("about")) {
    if (!item.match_about_blank || !origin_url.is_valid()) return false;
    tested = &origin_url;
  }
  return AnyMatches(matches, *tested) && !AnyMatches(exclude_matches, *tested);
}

ContentScriptSet& ContentScriptSet::Get() {
  static ContentScriptSet* set = new ContentScriptSet();
  return *set;
}

void ContentScriptSet::Set(std::vector<platform::content::ExtensionWorldItem> worlds,
                           std::vector<platform::content::ContentScriptItem> scripts) {
  worlds_ = std::move(worlds);
  scripts_.clear();
  scripts_.reserve(scripts.size());
  for (platform::content::ContentScriptItem& item : scripts) {
    ContentScript script;
    script.matches = ParsePatterns(item.matches);
    script.exclude_matches = ParsePatterns(item.exclude_matches);
    script.item = std::move(item);
    scripts_.push_back(std::move(script));
  }
  ++generation_;
}

const std::string* ContentScriptSet::ExtensionOfWorld(int32_t world_id) const {
  for (const platform::content::ExtensionWorldItem& world : worlds_) {
    if (world.world_id == world_id) return &world.extension_id;
  }
  return nullptr;
}

}  // namespace brivanel
