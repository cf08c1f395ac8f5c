/*
 * Keeps a tab's session history as a list of committed entries plus at most one pending entry, and
 * turns loads, reloads and history moves into navigation requests for a delegate. A request first
 * becomes the pending entry, is copied into a PendingNavigation and handed over; the list's
 * position moves only when RendererDidNavigate reports the commit. A pending new load is owned
 * apart from the list, while a pending reload or history move only points into it, and
 * pending_entry_index_ tells the two apart (-1 for a new load). While the delegate is being
 * called, a flag turns away further loads, moves and discards.
 */
#include "platform/content/navigation_controller.h"

#include <algorithm>
#include <utility>

#include "platform/net/names.h"

namespace platform::content {

LoadURLParams::LoadURLParams(base::Url u) : url(std::move(u)) {}
LoadURLParams::LoadURLParams(const LoadURLParams&) = default;
LoadURLParams& LoadURLParams::operator=(const LoadURLParams&) = default;
LoadURLParams::~LoadURLParams() = default;

PendingNavigation::PendingNavigation() = default;
PendingNavigation::PendingNavigation(const PendingNavigation&) = default;
PendingNavigation& PendingNavigation::operator=(const PendingNavigation&) = default;
PendingNavigation::~PendingNavigation() = default;

CommitParams::CommitParams() = default;
CommitParams::CommitParams(const CommitParams&) = default;
CommitParams& CommitParams::operator=(const CommitParams&) = default;
CommitParams::~CommitParams() = default;

namespace {

bool EqualIgnoringRef(const base::Url& a, const base::Url& b) {
  if (!a.is_valid() || !b.is_valid()) return false;
  auto strip = [](const std::string& spec) {
    return std::string_view(spec).substr(0, spec.find('#'));
  };
  return strip(a.spec()) == strip(b.spec());
}

}  // namespace

NavigationController::NavigationController(NavigationControllerDelegate* delegate)
    : delegate_(delegate) {}

NavigationController::~NavigationController() = default;

// ---- Loads ------------------------------------------------------------------

bool NavigationController::LoadURL(const base::Url& url, const Referrer& referrer,
                                   PageTransition transition, const std::string& extra_headers) {
  LoadURLParams params(url);
  params.referrer = referrer;
  params.transition_type = transition;
  params.extra_headers = extra_headers;
  return LoadURLWithParams(params);
}

// True only for a plain load whose URL has a fragment and otherwise matches the committed page.
// Loading the exact current URL without a fragment is therefore a full load, as is anything
// started from an error page, a POST, a data load or a reload.
bool NavigationController::IsSameDocumentLoad(const base::Url& url,
                                              const LoadURLParams& params) const {
  const NavigationEntry* current = GetLastCommittedEntry();
  if (!current || !url.has_ref()) return false;
  if (current->GetPageType() == PageType::kError) return false;
  if (params.load_type != LoadURLType::kDefault || params.reload_type != ReloadType::kNone)
    return false;
  return EqualIgnoringRef(url, current->GetURL());
}

bool NavigationController::LoadURLWithParams(const LoadURLParams& params) {
  // The delegate is inside the start of the pending entry's navigation and
  // holds that entry: replacing it there would pull it from under it.
  if (in_navigate_to_pending_entry_) return false;
  if (!params.url.is_valid()) return false;

  // Both refusals come before this, so a rejected call leaves an earlier pending navigation as it
  // was.
  DiscardPendingEntry();
  auto entry = std::make_unique<NavigationEntry>(params.url, params.referrer,
                                                 params.transition_type);
  switch (params.override_user_agent) {
    // Inherits from the committed entry, not from the pending one just discarded; with nothing
    // committed yet the override is off.
    case UserAgentOverrideOption::kInherit: {
      const NavigationEntry* last = GetLastCommittedEntry();
      entry->SetIsOverridingUserAgent(last && last->GetIsOverridingUserAgent());
      break;
    }
    case UserAgentOverrideOption::kFalse: entry->SetIsOverridingUserAgent(false); break;
    case UserAgentOverrideOption::kTrue: entry->SetIsOverridingUserAgent(true); break;
  }
  // The body is taken for this load type alone. NavigateToPendingEntry later picks the method from
  // whether the entry has a body.
  if (params.load_type == LoadURLType::kHttpPost) entry->SetPostData(params.post_data);
  if (params.load_type == LoadURLType::kData)
    entry->SetBaseURLForDataURL(params.base_url_for_data_url);

  // The owner and the plain pointer are set together. Index -1 marks the entry as not in the list,
  // so GetCurrentEntryIndex keeps answering with the committed position until the commit.
  owned_pending_entry_ = std::move(entry);
  pending_entry_ = owned_pending_entry_.get();
  pending_entry_index_ = -1;
  NavigateToPendingEntry(params.reload_type, &params);
  // True means that the navigation was handed to the delegate, not that it succeeded.
  return true;
}

void NavigationController::Reload(ReloadType reload_type, bool check_for_repost) {
  // kNone must not get through: without load params, NavigateToPendingEntry takes that value for a
  // move through the history.
  if (in_navigate_to_pending_entry_ || reload_type == ReloadType::kNone) return;
  NavigationEntry* entry = GetLastCommittedEntry();
  if (!entry) return;
  // The delegate is asked only if the caller wants the check and the entry has a body. A refusal
  // returns before the pending entry is touched.
  if (check_for_repost && entry->GetHasPostData() && !delegate_->ShouldResendPostData()) return;
  SetPendingHistoryEntry(last_committed_entry_index_, reload_type);
}

// Makes an entry of the list pending without taking ownership of it. The index is not checked
// here: GoToIndex tests the range, and Reload passes the committed index after finding an entry
// there.
void NavigationController::SetPendingHistoryEntry(int index, ReloadType reload_type) {
  DiscardPendingEntry();
  pending_entry_index_ = index;
  pending_entry_ = entries_[static_cast<size_t>(index)].get();
  NavigateToPendingEntry(reload_type, nullptr);
}

// Serves three cases: params given is a new load, no params with a reload type is a reload, and no
// params with kNone is a history move. A pending entry must be set before the call.
void NavigationController::NavigateToPendingEntry(ReloadType reload_type,
                                                  const LoadURLParams* params) {
  NavigationEntry* entry = pending_entry_;
  PendingNavigation nav;
  nav.entry_id = entry->GetUniqueID();
  // Falls back to the entry's own URL when no valid original request URL was recorded.
  nav.url = reload_type == ReloadType::kOriginalRequestUrl && entry->GetOriginalRequestURL().is_valid()
                ? entry->GetOriginalRequestURL()
                : entry->GetURL();
  nav.referrer = entry->GetReferrer();
  nav.post_data = entry->GetPostData();
  nav.method = std::string(entry->GetHasPostData() ? net::names::kPostMethod
                                                   : net::names::kGetMethod);
  nav.base_url_for_data_url = entry->GetBaseURLForDataURL();
  nav.reload_type = reload_type;
  nav.is_overriding_user_agent = entry->GetIsOverridingUserAgent();
  nav.transition = entry->GetTransitionType();
  if (params) {
    nav.extra_headers = params->extra_headers;
    nav.is_renderer_initiated = params->is_renderer_initiated;
    nav.initiator_origin = params->initiator_origin;
    nav.has_user_gesture = params->has_user_gesture;
    // The first load has no committed entry to replace, so the wish is dropped then.
    nav.should_replace_current_entry =
        params->should_replace_current_entry && last_committed_entry_index_ != -1;
    nav.is_same_document = IsSameDocumentLoad(nav.url, *params);
  } else if (reload_type != ReloadType::kNone) {
    nav.transition = kPageTransitionReload;
  } else {
    // A move through the history.
    nav.is_history_navigation = true;
    // Counted from the committed entry, not from an earlier pending move. With entry 5 committed
    // and a move to entry 3, the offset is 3 - 5 = -2.
    nav.history_offset = pending_entry_index_ - last_committed_entry_index_;
    nav.transition = entry->GetTransitionType() | kPageTransitionForwardBack;
    const NavigationEntry* current = GetLastCommittedEntry();
    // Entries share a document sequence number when one came from the other by a same-document
    // commit, so moving between them needs no new document. Error pages are excluded on both
    // sides.
    nav.is_same_document = current && current->GetPageType() != PageType::kError &&
                           entry->GetPageType() != PageType::kError &&
                           current->document_sequence_number() == entry->document_sequence_number();
  }

  // The flag spans just this call, during which the delegate may call back into the controller. A
  // commit is not held off by it and may change the pending entry, so nothing here reads the entry
  // afterwards.
  in_navigate_to_pending_entry_ = true;
  delegate_->NavigateToPendingEntry(nav);
  in_navigate_to_pending_entry_ = false;
}

// ---- Moves ------------------------------------------------------------------

int NavigationController::NearestNavigableIndex(int from, int step) const {
  // Starts beside from, not at it, and passes over entries marked to be skipped: from 3 going back
  // with entry 2 marked, the result is 1. With an empty list from is -1 and the result is -1 in
  // both directions. The step must not be 0, or the loop could stay on a marked entry forever.
  for (int i = from + step; i >= 0 && i < GetEntryCount(); i += step) {
    if (!entries_[static_cast<size_t>(i)]->should_skip_on_back_forward_ui()) return i;
  }
  return -1;
}

bool NavigationController::CanGoBack() const {
  return NearestNavigableIndex(GetCurrentEntryIndex(), -1) != -1;
}

bool NavigationController::CanGoForward() const {
  return NearestNavigableIndex(GetCurrentEntryIndex(), 1) != -1;
}

// Unlike CanGoBack and CanGoForward, an offset counts entries marked to be skipped, so GoToOffset
// can land on one.
bool NavigationController::CanGoToOffset(int offset) const {
  return GetEntryAtOffset(offset) != nullptr;
}

void NavigationController::GoBack() {
  // Counts from a pending history move if there is one: with entry 5 committed and a move to 4
  // pending, a second call aims at 3. The index is worked out before GoToIndex discards that
  // pending move.
  int index = NearestNavigableIndex(GetCurrentEntryIndex(), -1);
  if (index != -1) GoToIndex(index);
}

void NavigationController::GoForward() {
  int index = NearestNavigableIndex(GetCurrentEntryIndex(), 1);
  if (index != -1) GoToIndex(index);
}

void NavigationController::GoToOffset(int offset) {
  if (!CanGoToOffset(offset)) return;
  // The sum cannot overflow, as CanGoToOffset has just found it within the list.
  GoToIndex(GetCurrentEntryIndex() + offset);
}

void NavigationController::GoToIndex(int index) {
  if (in_navigate_to_pending_entry_) return;
  if (index < 0 || index >= GetEntryCount()) return;
  SetPendingHistoryEntry(index, ReloadType::kNone);
}

// ---- Entries ----------------------------------------------------------------

NavigationEntry* NavigationController::GetEntryAtIndex(int index) const {
  if (index < 0 || index >= GetEntryCount()) return nullptr;
  return entries_[static_cast<size_t>(index)].get();
}

NavigationEntry* NavigationController::GetEntryAtOffset(int offset) const {
  // In 64 bits: an offset near the int limits must not wrap into range.
  int64_t index = int64_t{GetCurrentEntryIndex()} + offset;
  if (index < 0 || index >= GetEntryCount()) return nullptr;
  return entries_[static_cast<size_t>(index)].get();
}

NavigationEntry* NavigationController::GetEntryWithUniqueID(int unique_id) const {
  for (const auto& entry : entries_)
    if (entry->GetUniqueID() == unique_id) return entry.get();
  // A pending reload or history move was already found by the loop, being in the list; only a
  // pending new load needs this extra look.
  if (owned_pending_entry_ && owned_pending_entry_->GetUniqueID() == unique_id)
    return owned_pending_entry_.get();
  return nullptr;
}

int NavigationController::GetIndexOfEntry(const NavigationEntry* entry) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].get() == entry) return static_cast<int>(i);
  return -1;
}

NavigationEntry* NavigationController::GetLastCommittedEntry() const {
  return GetEntryAtIndex(last_committed_entry_index_);
}

int NavigationController::GetCurrentEntryIndex() const {
  return pending_entry_index_ != -1 ? pending_entry_index_ : last_committed_entry_index_;
}

NavigationEntry* NavigationController::GetVisibleEntry() const {
  // A load the renderer started shows the committed URL until it commits:
  // a page must not be able to show a URL it has not loaded.
  if (pending_entry_ && pending_entry_index_ == -1) return pending_entry_;
  return GetLastCommittedEntry();
}

void NavigationController::DiscardNonCommittedEntries() {
  if (in_navigate_to_pending_entry_) return;
  DiscardPendingEntry();
}

// Destroys a pending new load, so pointers to it become invalid. For a reload or history move only
// the reference is dropped and the entry stays in the list.
void NavigationController::DiscardPendingEntry() {
  pending_entry_ = nullptr;
  pending_entry_index_ = -1;
  owned_pending_entry_.reset();
}

// A pending reload or history move blocks pruning, because its index and pointer refer to the list
// about to be cleared. A pending new load does not, as it is held outside the list.
bool NavigationController::CanPruneAllButLastCommitted() const {
  return last_committed_entry_index_ != -1 && pending_entry_index_ == -1;
}

void NavigationController::PruneAllButLastCommitted() {
  if (!CanPruneAllButLastCommitted()) return;
  int removed = GetEntryCount() - 1;
  if (removed == 0) return;
  // Moved out before the clear, which would otherwise destroy it. The entry object itself does not
  // move, so pointers to it stay valid.
  std::unique_ptr<NavigationEntry> kept = std::move(entries_[static_cast<size_t>(last_committed_entry_index_)]);
  entries_.clear();
  entries_.push_back(std::move(kept));
  last_committed_entry_index_ = 0;
  delegate_->NotifyNavigationListPruned(PrunedDetails{false, removed});
}

void NavigationController::NotifyEntryChanged(NavigationEntry* entry) {
  delegate_->NotifyNavigationEntryChanged(entry, GetIndexOfEntry(entry));
}

// ---- Commits ----------------------------------------------------------------

void NavigationController::InsertOrReplaceEntry(std::unique_ptr<NavigationEntry> entry,
                                                bool replace) {
  // Replacing destroys the old entry but keeps the position and any entries forward of it.
  if (replace && last_committed_entry_index_ != -1) {
    entries_[static_cast<size_t>(last_committed_entry_index_)] = std::move(entry);
    return;
  }
  // A new entry drops everything forward of the current one.
  entries_.resize(static_cast<size_t>(last_committed_entry_index_ + 1));
  entries_.push_back(std::move(entry));
  last_committed_entry_index_ = GetEntryCount() - 1;
  // Entries are dropped from the oldest end, so the committed index shifts by the same number: one
  // entry too many gives an excess of 1, and the index again names the last entry.
  if (GetEntryCount() > kMaxEntryCount) {
    int excess = GetEntryCount() - kMaxEntryCount;
    entries_.erase(entries_.begin(), entries_.begin() + excess);
    last_committed_entry_index_ -= excess;
    delegate_->NotifyNavigationListPruned(PrunedDetails{true, excess});
  }
}

// Records a finished navigation. A commit matching a pending reload or history move reuses that
// entry; any other commit makes a new one, from the pending load if it matches or else from the
// params. Callers may pass null for details.
void NavigationController::RendererDidNavigate(const CommitParams& params,
                                               LoadCommittedDetails* details) {
  LoadCommittedDetails local;
  if (!details) details = &local;
  *details = LoadCommittedDetails();
  NavigationEntry* previous = GetLastCommittedEntry();
  details->previous_entry_index = last_committed_entry_index_;
  // Read now because the previous entry may be destroyed by a replacement, or be the very entry
  // whose URL is overwritten below, as in a reload.
  if (previous) details->previous_url = previous->GetURL();
  details->is_same_document = params.is_same_document;
  details->http_status_code = params.http_status_code;

  // An entry id of 0 matches no pending entry, so such a commit is handled as one that was not
  // asked for here.
  const bool for_pending = pending_entry_ && params.entry_id != 0 &&
                           params.entry_id == pending_entry_->GetUniqueID();
  NavigationEntry* committed = nullptr;
  if (for_pending && pending_entry_index_ != -1) {
    // A history move or a reload: the entry stays where it is.
    details->type = NavigationType::kMainFrameExistingEntry;
    last_committed_entry_index_ = pending_entry_index_;
    committed = pending_entry_;
    pending_entry_ = nullptr;
    pending_entry_index_ = -1;
  } else {
    details->type = NavigationType::kMainFrameNewEntry;
    std::unique_ptr<NavigationEntry> entry;
    if (for_pending) {
      // Ownership leaves the pending slot, and the index is already -1 in this branch, so clearing
      // the pointer completes the reset.
      entry = std::move(owned_pending_entry_);
      pending_entry_ = nullptr;
    } else {
      entry = std::make_unique<NavigationEntry>(params.url, params.referrer, params.transition);
      entry->SetIsOverridingUserAgent(previous && previous->GetIsOverridingUserAgent());
      // A renderer-started navigation cancels a browser-started one still
      // under way, unless it stays in the current document.
      if (!params.is_same_document) DiscardPendingEntry();
    }
    if (params.is_same_document && previous) {
      // Sharing the number lets a later move between the two entries count as same-document. If a
      // page has number 7, a fragment step from it also gets 7, and the next new document takes a
      // fresh number.
      entry->set_document_sequence_number(previous->document_sequence_number());
      // The document's title stays with it.
      if (entry->GetTitle().empty()) entry->SetTitle(previous->GetTitle());
    } else {
      entry->set_document_sequence_number(next_document_sequence_number_++);
    }
    bool replace = params.did_replace_entry && previous;
    details->did_replace_entry = replace;
    // Taken before the move below leaves entry empty; the object stays at the same address inside
    // the list.
    committed = entry.get();
    InsertOrReplaceEntry(std::move(entry), replace);
  }

  // The committed URL wins over the requested one, since the two can differ, for instance after a
  // redirect.
  committed->SetURL(params.url);
  if (params.original_request_url.is_valid())
    committed->SetOriginalRequestURL(params.original_request_url);
  committed->SetPageType(params.is_error_page ? PageType::kError : PageType::kNormal);
  committed->SetHttpStatusCode(params.http_status_code);
  if (!params.is_same_document && details->type == NavigationType::kMainFrameNewEntry) {
    // A new document announces its own title.
    committed->SetTitle(std::u16string());
  }
  if (params.method == net::names::kPostMethod) {
    // The body stays for a reload; it came with the pending entry.
  } else if (!params.method.empty()) {
    // A POST that ended as a GET loses its body, so a later reload is sent as a GET and asks no
    // repost question. An empty method leaves the body as it is.
    committed->SetPostData(nullptr);
  }

  details->entry = committed;
  // Comes last, so a delegate that queries the controller from here sees the new position and the
  // finished entry.
  delegate_->NotifyNavigationEntryCommitted(*details);
}

}  // namespace platform::content
