// The badging interface a page reaches with navigator.setAppBadge and
// clearAppBadge: the embedder serves it (ContentBrowserClient::
// GetBadgeServiceForFrame); the renderer host hands it the calls of frames
// it knows to be live, with who sent them. UI thread.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::content {

// Who set the badge: a frame, by its process id and routing id.
struct BadgeBindingContext {
  int process_id = 0;
  int32_t routing_id = 0;
};

class BadgeService {
 public:
  // `number` as the page gave it; none for a badge without a number.
  virtual void SetBadge(const BadgeBindingContext& sender, std::optional<uint64_t> number) = 0;
  virtual void ClearBadge(const BadgeBindingContext& sender) = 0;

 protected:
  virtual ~BadgeService() = default;
};

}  // namespace platform::content
