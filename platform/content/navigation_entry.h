// One entry of a page's session history: the URL shown, its title, how the
// user got there and what is needed to load it again (referrer, POST body,
// base URL of a data load, user-agent choice). UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/url.h"
#include "platform/content/referrer.h"
#include "platform/net/resource_request_body.h"

namespace platform::content {

// How a navigation came about: a core type in the low byte, qualifier bits
// above it.
using PageTransition = uint32_t;

inline constexpr PageTransition kPageTransitionLink = 0;
inline constexpr PageTransition kPageTransitionTyped = 1;
inline constexpr PageTransition kPageTransitionAutoBookmark = 2;
inline constexpr PageTransition kPageTransitionAutoSubframe = 3;
inline constexpr PageTransition kPageTransitionManualSubframe = 4;
inline constexpr PageTransition kPageTransitionGenerated = 5;
inline constexpr PageTransition kPageTransitionAutoToplevel = 6;
inline constexpr PageTransition kPageTransitionFormSubmit = 7;
inline constexpr PageTransition kPageTransitionReload = 8;
inline constexpr PageTransition kPageTransitionCoreMask = 0xFF;
// The user went back or forward in the history.
inline constexpr PageTransition kPageTransitionForwardBack = 0x01000000;
// The user typed the URL or picked it from the address bar.
inline constexpr PageTransition kPageTransitionFromAddressBar = 0x02000000;
inline constexpr PageTransition kPageTransitionHomePage = 0x04000000;
inline constexpr PageTransition kPageTransitionFromApi = 0x08000000;
inline constexpr PageTransition kPageTransitionQualifierMask = 0xFFFFFF00;

inline PageTransition PageTransitionCore(PageTransition t) { return t & kPageTransitionCoreMask; }
inline bool PageTransitionCoreTypeIs(PageTransition t, PageTransition core) {
  return PageTransitionCore(t) == core;
}

// What a committed entry shows: its document, or the error page of a
// failed navigation.
enum class PageType : int { kNormal = 0, kError = 1 };

class NavigationEntry {
 public:
  NavigationEntry();
  NavigationEntry(base::Url url, Referrer referrer, PageTransition transition);
  ~NavigationEntry();
  NavigationEntry(const NavigationEntry&) = delete;
  NavigationEntry& operator=(const NavigationEntry&) = delete;

  // A copy with a new unique id (the history of a new page made from this
  // one); the document it names is the same.
  std::unique_ptr<NavigationEntry> Clone() const;

  // Unique across the process for the life of the entry, never 0.
  int GetUniqueID() const { return unique_id_; }

  const base::Url& GetURL() const { return url_; }
  void SetURL(base::Url url) { url_ = std::move(url); }
  // The URL the entry was first requested as, before redirects.
  const base::Url& GetOriginalRequestURL() const { return original_request_url_; }
  void SetOriginalRequestURL(base::Url url) { original_request_url_ = std::move(url); }

  const Referrer& GetReferrer() const { return referrer_; }
  void SetReferrer(Referrer referrer) { referrer_ = std::move(referrer); }

  // The title the document set; empty when it set none.
  const std::u16string& GetTitle() const { return title_; }
  void SetTitle(std::u16string title) { title_ = std::move(title); }
  // What to show for the entry: the title; without one the file name of a
  // file URL, else the URL's text.
  std::u16string GetTitleForDisplay() const;

  PageTransition GetTransitionType() const { return transition_; }
  void SetTransitionType(PageTransition transition) { transition_ = transition; }

  PageType GetPageType() const { return page_type_; }
  void SetPageType(PageType type) { page_type_ = type; }

  // A data load's base URL: the document is the data URL's, its URL for
  // resolving and for its origin is this one. Empty for other loads.
  const base::Url& GetBaseURLForDataURL() const { return base_url_for_data_url_; }
  void SetBaseURLForDataURL(base::Url url) { base_url_for_data_url_ = std::move(url); }

  // The body of a POST load; a reload of the entry sends it again.
  bool GetHasPostData() const { return post_data_ != nullptr; }
  const std::shared_ptr<net::ResourceRequestBody>& GetPostData() const { return post_data_; }
  void SetPostData(std::shared_ptr<net::ResourceRequestBody> body) { post_data_ = std::move(body); }

  // The page's user-agent override applies to loads of this entry.
  bool GetIsOverridingUserAgent() const { return is_overriding_user_agent_; }
  void SetIsOverridingUserAgent(bool on) { is_overriding_user_agent_ = on; }

  // The HTTP status of the committed response; 0 before a commit, and for
  // documents without one.
  int GetHttpStatusCode() const { return http_status_code_; }
  void SetHttpStatusCode(int code) { http_status_code_ = code; }

  // Back and forward step over the entry.
  bool should_skip_on_back_forward_ui() const { return skip_on_back_forward_; }
  void set_should_skip_on_back_forward_ui(bool skip) { skip_on_back_forward_ = skip; }

  // Entries that share this number show one document (they differ by
  // same-document navigations only); moving between them does not load.
  int64_t document_sequence_number() const { return document_sequence_number_; }
  void set_document_sequence_number(int64_t number) { document_sequence_number_ = number; }

 private:
  const int unique_id_;
  base::Url url_;
  base::Url original_request_url_;
  Referrer referrer_;
  std::u16string title_;
  PageTransition transition_ = kPageTransitionLink;
  PageType page_type_ = PageType::kNormal;
  base::Url base_url_for_data_url_;
  std::shared_ptr<net::ResourceRequestBody> post_data_;
  bool is_overriding_user_agent_ = false;
  int http_status_code_ = 0;
  bool skip_on_back_forward_ = false;
  int64_t document_sequence_number_ = 0;
};

}  // namespace platform::content
