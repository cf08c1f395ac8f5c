/*
 * Turns a page's badge request into a call on the one AppLifecycle, after checking who sent it.
 * BindBadgeServiceForFrame goes from a frame to its page and browser context, and the factory
 * finds or makes that context's manager. SetBadge and ClearBadge then drop requests whose sender
 * is no longer live. The manager keeps no count, so a later request from another context simply
 * replaces the earlier one.
 */
#include "browser/badge_manager.h"

#include <limits>
#include <memory>

#include "browser/app_lifecycle.h"
#include "browser/badge_manager_names.h"
#include "platform/base/logging.h"
#include "platform/content/browser_context.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents.h"

namespace brivanel {

namespace content = platform::content;

BadgeManager::BadgeManager(content::BrowserContext* context) : context_(context) {}
BadgeManager::~BadgeManager() = default;

// The context test keeps a manager from acting for a renderer of another session.
bool BadgeManager::IsLiveSender(const content::BadgeBindingContext& sender) const {
  content::RenderProcessHost* process = content::RenderProcessHost::FromID(sender.process_id);
  if (!process || process->GetBrowserContext() != context_) return false;
  content::RenderFrameHost* frame = process->FindFrame(sender.routing_id);
  return frame && frame->IsRenderFrameLive();
}

void BadgeManager::SetBadge(const content::BadgeBindingContext& sender,
                            std::optional<uint64_t> number) {
  if (!IsLiveSender(sender)) return;
  if (number && *number == 0) {
    // A page's 0 is sent as a clear: this renderer makes up its own messages.
    LOG(ERROR) << kBadgeZeroBadMessage;
    // No null check is needed: IsLiveSender has just found this same id.
    content::RenderProcessHost::FromID(sender.process_id)
        ->ShutdownForBadMessage(content::BadMessageReason::kRuntimeMessageRefused);
    return;
  }
  AppLifecycle* lifecycle = AppLifecycle::Get();
  if (!lifecycle) return;
  if (!number) {
    lifecycle->SetBadgeCount(std::nullopt);
    return;
  }
  // Held, not cut to its low bits: 2^32 would otherwise become 0.
  constexpr uint64_t kLargest = std::numeric_limits<int32_t>::max();
  // The comparison is made in 64 bits, before the cast: 5 stays 5, while 2^32 becomes 2147483647.
  lifecycle->SetBadgeCount(static_cast<int32_t>(*number > kLargest ? kLargest : *number));
}

void BadgeManager::ClearBadge(const content::BadgeBindingContext& sender) {
  if (!IsLiveSender(sender)) return;
  if (AppLifecycle* lifecycle = AppLifecycle::Get()) lifecycle->SetBadgeCount(0);
}

BadgeManager* BadgeManagerFactory::GetForContext(content::BrowserContext* context) {
  if (!context || context->is_being_destroyed()) return nullptr;
  // The static makes the registration run once, and before the lookup below asks for the service
  // by that name.
  static const bool registered = [] {
    content::KeyedServiceRegistry::GetInstance()->RegisterFactory(
        kBadgeManagerServiceName,
        platform::base::BindRepeating(
            [](content::BrowserContext* context) -> std::unique_ptr<content::KeyedService> {
              return std::make_unique<BadgeManager>(context);
            }));
    return true;
  }();
  (void)registered;
  return static_cast<BadgeManager*>(
      content::KeyedServiceRegistry::GetInstance()->GetServiceForContext(
          context, kBadgeManagerServiceName, /*create=*/true));
}

content::BadgeService* BindBadgeServiceForFrame(content::RenderFrameHost* frame) {
  content::WebContents* page = frame ? frame->GetWebContents() : nullptr;
  return page ? BadgeManagerFactory::GetForContext(page->GetBrowserContext()) : nullptr;
}

}  // namespace brivanel
