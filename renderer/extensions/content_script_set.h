// The content scripts of this renderer's session, as the browser last sent
// them, with their match patterns parsed once; and the world each enabled
// extension's scripts run in. Process-wide; renderer main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/url.h"
#include "platform/content/frame_interfaces.h"
#include "platform/net/url_match_pattern.h"

namespace brivanel {

// When a script runs in its frame's document.
enum class ContentScriptRunAt : int32_t { kDocumentStart = 0, kDocumentEnd = 1, kDocumentIdle = 2 };

struct ContentScript {
  platform::content::ContentScriptItem item;
  std::vector<platform::net::UrlMatchPattern> matches;
  std::vector<platform::net::UrlMatchPattern> exclude_matches;

  // Whether the script is for a document at `url` in a frame (main or
  // not); `origin_url` is what an about: document inherits from its
  // creator, matched in its place when the script asks for that.
  bool MatchesFrame(const platform::base::Url& url, const platform::base::Url& origin_url,
                    bool main_frame) const;
};

class ContentScriptSet {
 public:
  static ContentScriptSet& Get();

  ContentScriptSet(const ContentScriptSet&) = delete;
  ContentScriptSet& operator=(const ContentScriptSet&) = delete;

  // Replaces everything; patterns that do not parse match nothing.
  void Set(std::vector<platform::content::ExtensionWorldItem> worlds,
           std::vector<platform::content::ContentScriptItem> scripts);

  const std::vector<ContentScript>& scripts() const { return scripts_; }
  // The extension whose world `world_id` is; null for none.
  const std::string* ExtensionOfWorld(int32_t world_id) const;
  // Bumped by each Set.
  uint64_t generation() const { return generation_; }

 private:
  ContentScriptSet() = default;

  std::vector<platform::content::ExtensionWorldItem> worlds_;
  std::vector<ContentScript> scripts_;
  uint64_t generation_ = 0;
};

}  // namespace brivanel
