// The badging service of one browser context: what pages ask with
// navigator.setAppBadge and clearAppBadge becomes the application's one
// badge (AppLifecycle::SetBadgeCount), whichever page or session asked.
// Made for a context on first use (BadgeManagerFactory), destroyed with it.
// UI thread.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/content/badge_service.h"
#include "platform/content/keyed_service.h"

namespace platform::content {
class BrowserContext;
class RenderFrameHost;
}  // namespace platform::content

namespace brivanel {

class BadgeManager : public platform::content::KeyedService,
                     public platform::content::BadgeService {
 public:
  explicit BadgeManager(platform::content::BrowserContext* context);
  BadgeManager(const BadgeManager&) = delete;
  BadgeManager& operator=(const BadgeManager&) = delete;
  ~BadgeManager() override;

  // None: a badge without a number. A number is the count, held to the
  // largest count there is (a page may pass up to 2^53 - 1); 0 no page can
  // send, so its renderer is killed for it and nothing changes.
  void SetBadge(const platform::content::BadgeBindingContext& sender,
                std::optional<uint64_t> number) override;
  void ClearBadge(const platform::content::BadgeBindingContext& sender) override;

 private:
  // Whether `sender` is a live frame of a renderer of this context.
  bool IsLiveSender(const platform::content::BadgeBindingContext& sender) const;

  platform::content::BrowserContext* const context_;
};

class BadgeManagerFactory {
 public:
  // The context's manager, made on first use; null for a context that is
  // going away.
  static BadgeManager* GetForContext(platform::content::BrowserContext* context);
};

// The badging service of the frame's context (null when it has none).
platform::content::BadgeService* BindBadgeServiceForFrame(
    platform::content::RenderFrameHost* frame);

}  // namespace brivanel
