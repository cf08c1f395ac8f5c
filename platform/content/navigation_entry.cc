/*
 * Builds, copies and labels session history entries. Both constructors draw the id from one
 * process-wide counter, so a clone, made through the public constructor, gets its own id while the
 * remaining state is carried over.
 */
#include "platform/content/navigation_entry.h"

#include <atomic>

#include "platform/base/file_path.h"
#include "platform/base/strings.h"

namespace platform::content {

namespace {

int NextUniqueId() {
  // Relaxed order is enough: callers need distinct numbers, and no other memory is published
  // through the counter.
  static std::atomic<int> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

NavigationEntry::NavigationEntry() : unique_id_(NextUniqueId()) {}

NavigationEntry::NavigationEntry(base::Url url, Referrer referrer, PageTransition transition)
    : unique_id_(NextUniqueId()),
      url_(url),
      original_request_url_(std::move(url)),
      referrer_(std::move(referrer)),
      transition_(transition) {}

NavigationEntry::~NavigationEntry() = default;

std::unique_ptr<NavigationEntry> NavigationEntry::Clone() const {
  auto copy = std::make_unique<NavigationEntry>(url_, referrer_, transition_);
  // The constructor set this to the current URL, which differs after a redirect.
  copy->original_request_url_ = original_request_url_;
  copy->title_ = title_;
  copy->page_type_ = page_type_;
  copy->base_url_for_data_url_ = base_url_for_data_url_;
  // Shares the body with the source entry instead of duplicating it.
  copy->post_data_ = post_data_;
  copy->is_overriding_user_agent_ = is_overriding_user_agent_;
  copy->http_status_code_ = http_status_code_;
  copy->skip_on_back_forward_ = skip_on_back_forward_;
  copy->document_sequence_number_ = document_sequence_number_;
  return copy;
}

std::u16string NavigationEntry::GetTitleForDisplay() const {
  if (!title_.empty()) return title_;
  if (url_.SchemeIsFile()) {
    base::FilePath path;
    if (base::FileUrlToFilePath(url_, &path)) {
      std::string name = path.BaseName().value();
      // A file URL for /tmp/a.txt shows a.txt; the root has no useful name and falls through to
      // the URL text.
      if (!name.empty() && name != "/") return base::UTF8ToUTF16(name);
    }
  }
  return base::UTF8ToUTF16(url_.possibly_invalid_spec());
}

}  // namespace platform::content
