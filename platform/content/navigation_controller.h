// The session history of one page: its committed entries (at most
// kMaxEntryCount, the oldest dropped), the one pending entry a navigation
// is under way for, and the loads, reloads and moves through the history
// that make pending entries. The controller decides what to load; its page
// (the NavigationControllerDelegate) runs the navigation and reports the
// commit back. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/url.h"
#include "platform/content/navigation_entry.h"
#include "platform/content/referrer.h"
#include "platform/net/resource_request_body.h"

namespace platform::content {

enum class ReloadType : int {
  kNone = 0,
  kNormal = 1,
  kBypassingCache = 2,
  // Loads the entry's URL as first requested, before redirects.
  kOriginalRequestUrl = 3,
};

enum class LoadURLType : int {
  kDefault = 0,
  kHttpPost = 1,
  // A data: URL whose document takes the base URL of the load parameters.
  kData = 2,
};

enum class UserAgentOverrideOption : int {
  // As the last committed entry had it.
  kInherit = 0,
  kFalse = 1,
  kTrue = 2,
};

// What a load asks for.
struct LoadURLParams {
  explicit LoadURLParams(base::Url url);
  LoadURLParams(const LoadURLParams&);
  LoadURLParams& operator=(const LoadURLParams&);
  ~LoadURLParams();

  base::Url url;
  LoadURLType load_type = LoadURLType::kDefault;
  PageTransition transition_type = kPageTransitionLink;
  Referrer referrer;
  // Request headers, "Name: value" lines joined by "\r\n".
  std::string extra_headers;
  // The body of a kHttpPost load.
  std::shared_ptr<net::ResourceRequestBody> post_data;
  // The document URL of a kData load.
  base::Url base_url_for_data_url;
  // A reload type other than kNone makes the load revalidate (or bypass)
  // the cache as that reload would.
  ReloadType reload_type = ReloadType::kNone;
  UserAgentOverrideOption override_user_agent = UserAgentOverrideOption::kInherit;
  // The origin of the document that asked for it (renderer-started
  // navigations), as the browser knows that document.
  std::optional<std::string> initiator_origin;
  bool is_renderer_initiated = false;
  bool has_user_gesture = false;
  // The new entry takes the place of the last committed one.
  bool should_replace_current_entry = false;
};

// A navigation the controller asks its page to start, for the pending
// entry (whose unique id it carries).
struct PendingNavigation {
  PendingNavigation();
  PendingNavigation(const PendingNavigation&);
  PendingNavigation& operator=(const PendingNavigation&);
  ~PendingNavigation();

  int entry_id = 0;
  base::Url url;
  Referrer referrer;
  std::string method;
  std::shared_ptr<net::ResourceRequestBody> post_data;
  std::string extra_headers;
  base::Url base_url_for_data_url;
  PageTransition transition = kPageTransitionLink;
  ReloadType reload_type = ReloadType::kNone;
  // Only the fragment changes: the current document stays.
  bool is_same_document = false;
  // A move to an existing entry (back, forward, index, offset).
  bool is_history_navigation = false;
  bool is_overriding_user_agent = false;
  std::optional<std::string> initiator_origin;
  bool is_renderer_initiated = false;
  bool has_user_gesture = false;
  bool should_replace_current_entry = false;
  // The move through the history: target index minus the last committed
  // index; 0 for anything but a history navigation.
  int history_offset = 0;
};

// What the page reports of a main-frame commit.
struct CommitParams {
  CommitParams();
  CommitParams(const CommitParams&);
  CommitParams& operator=(const CommitParams&);
  ~CommitParams();

  // The pending entry the navigation was made for; 0 for a navigation the
  // renderer started (a link, a script).
  int entry_id = 0;
  base::Url url;
  // The URL first requested, before redirects.
  base::Url original_request_url;
  Referrer referrer;
  PageTransition transition = kPageTransitionLink;
  std::string method;
  int http_status_code = 0;
  bool is_same_document = false;
  // The renderer asked for the current entry to be replaced
  // (location.replace, history.replaceState).
  bool did_replace_entry = false;
  bool is_error_page = false;
  bool has_user_gesture = false;
};

enum class NavigationType : int {
  kUnknown = 0,
  // A new entry was added (or replaced the last committed one).
  kMainFrameNewEntry = 1,
  // An existing entry was committed again: a history move or a reload.
  kMainFrameExistingEntry = 2,
};

struct LoadCommittedDetails {
  // The committed entry; valid until the history changes again.
  NavigationEntry* entry = nullptr;
  NavigationType type = NavigationType::kUnknown;
  // The last committed index and URL before this commit (-1 and empty when
  // there was none).
  int previous_entry_index = -1;
  base::Url previous_url;
  bool did_replace_entry = false;
  bool is_same_document = false;
  bool is_main_frame = true;
  int http_status_code = 0;
};

struct PrunedDetails {
  // Entries were dropped from the front (the list was full) rather than
  // the back.
  bool from_front = false;
  int count = 0;
};

// The page side of a controller.
class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;

  // Starts the navigation. The page's start notices run inside this call;
  // NavigationController::in_navigate_to_pending_entry() is true meanwhile,
  // and the controller refuses loads and moves started from there.
  virtual void NavigateToPendingEntry(const PendingNavigation& navigation) = 0;

  virtual void NotifyNavigationEntryCommitted(const LoadCommittedDetails& details) {}
  // An entry of the list changed (its title).
  virtual void NotifyNavigationEntryChanged(NavigationEntry* entry, int index) {}
  virtual void NotifyNavigationListPruned(const PrunedDetails& details) {}
  // A reload would send its POST body again: true lets it.
  virtual bool ShouldResendPostData() { return true; }
};

class NavigationController {
 public:
  // The most entries kept; a commit beyond drops the oldest.
  static constexpr int kMaxEntryCount = 50;

  explicit NavigationController(NavigationControllerDelegate* delegate);
  ~NavigationController();
  NavigationController(const NavigationController&) = delete;
  NavigationController& operator=(const NavigationController&) = delete;

  // ---- Loads ----------------------------------------------------------------

  // Makes a pending entry for the load and starts it. False, with nothing
  // changed, for an invalid URL and while the page runs the start notices
  // of another navigation.
  bool LoadURLWithParams(const LoadURLParams& params);
  bool LoadURL(const base::Url& url, const Referrer& referrer, PageTransition transition,
               const std::string& extra_headers);
  // Loads the last committed entry again. With `check_for_repost` an entry
  // with a POST body reloads only when the delegate lets it resend.
  void Reload(ReloadType reload_type, bool check_for_repost);

  // ---- Moves ----------------------------------------------------------------

  // Back and forward step over entries marked to be skipped.
  bool CanGoBack() const;
  bool CanGoForward() const;
  bool CanGoToOffset(int offset) const;
  void GoBack();
  void GoForward();
  void GoToOffset(int offset);
  // Does nothing for an index out of range.
  void GoToIndex(int index);

  // ---- Entries --------------------------------------------------------------

  int GetEntryCount() const { return static_cast<int>(entries_.size()); }
  // Null out of range.
  NavigationEntry* GetEntryAtIndex(int index) const;
  NavigationEntry* GetEntryAtOffset(int offset) const;
  NavigationEntry* GetEntryWithUniqueID(int unique_id) const;
  int GetIndexOfEntry(const NavigationEntry* entry) const;
  // -1 when nothing has committed yet.
  int GetLastCommittedEntryIndex() const { return last_committed_entry_index_; }
  NavigationEntry* GetLastCommittedEntry() const;
  // The entry a navigation is under way for; null when none.
  NavigationEntry* GetPendingEntry() const { return pending_entry_; }
  // The pending entry's index for a history move; -1 for a new entry or
  // none.
  int GetPendingEntryIndex() const { return pending_entry_index_; }
  // The pending entry's index when there is a pending history move, else
  // the last committed one.
  int GetCurrentEntryIndex() const;
  // The pending entry while a browser-started load is under way, else the
  // last committed entry.
  NavigationEntry* GetVisibleEntry() const;
  // Nothing has committed yet.
  bool IsInitialNavigation() const { return last_committed_entry_index_ == -1; }

  // True while the delegate runs the start of the pending entry's
  // navigation.
  bool in_navigate_to_pending_entry() const { return in_navigate_to_pending_entry_; }

  // Drops the pending entry (a navigation that ended without commit).
  void DiscardNonCommittedEntries();

  // Every entry but the last committed one can go (something has
  // committed, and no history move is pending).
  bool CanPruneAllButLastCommitted() const;
  void PruneAllButLastCommitted();

  // Tells the delegate that `entry` changed; its title, typically.
  void NotifyEntryChanged(NavigationEntry* entry);

  // ---- Commits --------------------------------------------------------------

  // Records a main-frame commit: the pending entry (new or a history
  // move), or a new entry for a navigation the renderer started. Fills
  // `details` and tells the delegate.
  void RendererDidNavigate(const CommitParams& params, LoadCommittedDetails* details);

 private:
  void NavigateToPendingEntry(ReloadType reload_type, const LoadURLParams* params);
  void SetPendingHistoryEntry(int index, ReloadType reload_type);
  void InsertOrReplaceEntry(std::unique_ptr<NavigationEntry> entry, bool replace);
  void DiscardPendingEntry();
  int NearestNavigableIndex(int from, int step) const;
  bool IsSameDocumentLoad(const base::Url& url, const LoadURLParams& params) const;

  NavigationControllerDelegate* const delegate_;
  std::vector<std::unique_ptr<NavigationEntry>> entries_;
  int last_committed_entry_index_ = -1;
  // Either one of entries_ (pending_entry_index_ >= 0) or
  // owned_pending_entry_.
  NavigationEntry* pending_entry_ = nullptr;
  int pending_entry_index_ = -1;
  std::unique_ptr<NavigationEntry> owned_pending_entry_;
  bool in_navigate_to_pending_entry_ = false;
  int64_t next_document_sequence_number_ = 1;
};

}  // namespace platform::content
