/*
 * Each platform page gets one controller as user data, which decides where a requested zoom level
 * is written: to the session's store under the page's host, to a temporary level of its main
 * frame, or to the controller's own field. Setters usually record the change in pending_ first and
 * then write to the store. The store's announcement comes back through the subscription and
 * releases that record to the observers. A committed navigation to a new document returns isolated
 * and manual pages to the default mode, then applies the default factor, then notifies. Observers
 * are raw pointers and must remove themselves when told the controller is going.
 */
#include "browser/page/page_zoom_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/base/callback.h"
#include "platform/content/browser_context.h"
#include "platform/content/frame_tree.h"
#include "platform/content/navigation_controller.h"
#include "platform/content/navigation_entry.h"
#include "platform/content/navigation_handle.h"
#include "platform/content/page_zoom.h"
#include "platform/content/render_process_host.h"

namespace brivanel {
namespace {

// The address of this constant is the user data key, not its value, so FromWebContents may cast
// whatever it finds there to PageZoomController.
const int kPageZoomControllerKey = 0;

using platform::content::HostZoomMap;
using platform::content::WebContents;
using platform::content::ZoomValuesEqual;

// The current mode is held as a plain int32_t so that numbers outside the enum can be kept too;
// these constants let it be compared without casts.
constexpr int32_t kDefault = static_cast<int32_t>(ZoomMode::kDefault);
constexpr int32_t kIsolated = static_cast<int32_t>(ZoomMode::kIsolated);
constexpr int32_t kManual = static_cast<int32_t>(ZoomMode::kManual);
constexpr int32_t kDisabled = static_cast<int32_t>(ZoomMode::kDisabled);

}  // namespace

std::string ZoomHostOf(const platform::base::Url& url) {
  return url.host().empty() ? url.possibly_invalid_spec() : url.host();
}

PageZoomController* PageZoomController::GetOrCreate(WebContents* contents) {
  if (!contents) return nullptr;
  if (PageZoomController* existing = FromWebContents(contents)) return existing;
  // The constructor is private, so std::make_unique cannot reach it. Ownership passes to the
  // contents just below, and the raw pointer stays usable because the user data keeps the object
  // in place.
  auto controller = std::unique_ptr<PageZoomController>(new PageZoomController(contents));
  PageZoomController* raw = controller.get();
  contents->SetUserData(&kPageZoomControllerKey, std::move(controller));
  // Observers learn the starting state.
  raw->OnZoomLevelChanged(std::string());
  return raw;
}

PageZoomController* PageZoomController::FromWebContents(const WebContents* contents) {
  return contents
             ? static_cast<PageZoomController*>(contents->GetUserData(&kPageZoomControllerKey))
             : nullptr;
}

// The own level starts at the session's default level when there is a store, otherwise at 0.
PageZoomController::PageZoomController(WebContents* contents) : contents_(contents) {
  contents_->AddObserver(this);
  HostZoomMap* store = StoreOfContents();
  if (store) own_level_ = store->GetDefaultZoomLevel();
  Subscribe(store);
}

PageZoomController::~PageZoomController() {
  // A copy: each observer removes itself.
  const std::vector<ZoomObserver*> observers = observers_;
  // Observers are told first, while the object is still whole, because they are handed the
  // controller and may call back into it to remove themselves.
  for (ZoomObserver* observer : observers) observer->OnZoomControllerDestroyed(this);
  subscription_.reset();
  store_ = nullptr;
  observers_.clear();
  embedder_ = nullptr;
  pending_.reset();
  // WebContentsDestroyed has already unregistered and cleared contents_ if the page went first, so
  // this runs only when the controller goes before its page.
  if (contents_) contents_->RemoveObserver(this);
}

void PageZoomController::AddObserver(ZoomObserver* observer) {
  if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void PageZoomController::RemoveObserver(ZoomObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// Each step may be missing, so the result is null without contents, browser context or storage
// partition; callers treat that as having no stored levels.
HostZoomMap* PageZoomController::StoreOfContents() const {
  platform::content::BrowserContext* context = contents_ ? contents_->GetBrowserContext() : nullptr;
  platform::content::StoragePartition* partition =
      context ? context->GetDefaultStoragePartition() : nullptr;
  return partition ? partition->GetHostZoomMap() : nullptr;
}

void PageZoomController::Subscribe(HostZoomMap* store) {
  // The earlier subscription ends before store_ changes, so changes in a store the page has left
  // are no longer heard. With a null store the controller simply listens to nothing.
  subscription_.reset();
  store_ = store;
  if (!store_) return;
  // The subscription is ours: it ends with the controller.
  subscription_ = store_->AddZoomLevelChangedCallback(platform::base::BindRepeating(
      [](PageZoomController* self, const HostZoomMap::ZoomLevelChange& change) {
        self->OnZoomStoreChange(change);
      },
      this));
}

void PageZoomController::OnZoomStoreChange(const HostZoomMap::ZoomLevelChange& change) {
  // Another page's temporary level is none of this page's business: heard
  // as a change here, it would send this page's observers (a guest that
  // follows this page) back to this page's level.
  if (change.mode == HostZoomMap::ZOOM_CHANGED_TEMPORARY_ZOOM) {
    int process_id = 0, routing_id = 0;
    // Both ids must match, as a routing id is only meaningful within its process. A page without a
    // main frame ignores temporary changes altogether.
    if (!MainFrameIds(&process_id, &routing_id) || process_id != change.render_process_id ||
        routing_id != change.render_view_id)
      return;
  }
  OnZoomLevelChanged(change.host);
}

// On failure the outputs are left untouched, so callers choose the fallback: StoreLevelOfContents,
// for one, starts them at -1.
bool PageZoomController::MainFrameIds(int* process_id, int* routing_id) const {
  platform::content::RenderFrameHost* main = contents_ ? contents_->GetPrimaryMainFrame() : nullptr;
  if (!main || !main->GetProcess()) return false;
  *process_id = main->GetProcess()->GetID();
  *routing_id = main->GetRoutingID();
  return true;
}

// Without a store or a main frame this does nothing and reports nothing, so a caller that must
// know has to check beforehand.
void PageZoomController::SetMainFrameTemporaryLevel(double level) {
  int process_id = 0, routing_id = 0;
  if (store_ && MainFrameIds(&process_id, &routing_id))
    store_->SetTemporaryZoomLevel(process_id, routing_id, level);
}

void PageZoomController::ClearMainFrameTemporaryLevel() {
  int process_id = 0, routing_id = 0;
  if (store_ && MainFrameIds(&process_id, &routing_id))
    store_->ClearTemporaryZoomLevel(process_id, routing_id);
}

bool PageZoomController::MainFrameUsesTemporaryLevel() const {
  int process_id = 0, routing_id = 0;
  return store_ && MainFrameIds(&process_id, &routing_id) &&
         store_->UsesTemporaryZoomLevel(process_id, routing_id);
}

const platform::base::Url* PageZoomController::LastCommittedUrl() const {
  if (!contents_) return nullptr;
  const platform::content::NavigationEntry* entry =
      contents_->GetController().GetLastCommittedEntry();
  return entry ? &entry->GetURL() : nullptr;
}

void PageZoomController::Notify(const ZoomChange& change) {
  // An observer may add or remove observers while being called, which would invalidate iteration
  // over the member itself. One added during the loop first hears the next change.
  const std::vector<ZoomObserver*> observers = observers_;
  for (ZoomObserver* observer : observers) {
    // One that left during an earlier call hears nothing more.
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
      observer->OnZoomChanged(change);
  }
}

// An empty host means the change concerns this page whatever its URL is. Otherwise the host must
// equal the key of the last committed URL, so a change for "example.com" is dropped by a page
// showing "example.org".
void PageZoomController::OnZoomLevelChanged(const std::string& host) {
  if (!host.empty()) {
    const platform::base::Url* url = LastCommittedUrl();
    if (!url || ZoomHostOf(*url) != host) return;
  }
  if (pending_) {
    ZoomChange change = *pending_;
    // Cleared before notifying, so an observer that sets off another change does not cause the
    // same record to be sent twice.
    pending_.reset();
    Notify(change);
    return;
  }
  // Nothing was pending, so the change did not start here; another page of the same host may have
  // made it. The earlier level is unknown by now, and both fields carry the current one.
  const double level = GetZoomLevel();
  Notify({contents_, level, level, false, mode_});
}

// In manual mode the store's figure for the frame is only the default level it is held at, so the
// controller's own level is the answer.
double PageZoomController::GetZoomLevel() const {
  return mode_ == kManual ? own_level_ : StoreLevelOfContents();
}

double PageZoomController::StoreLevelOfContents() const {
  if (!store_) return 0;
  // Without a main frame the ids stay at -1, and with nothing committed the scheme and host are
  // empty; the store is still asked and decides what to answer.
  int process_id = -1, routing_id = -1;
  MainFrameIds(&process_id, &routing_id);
  const platform::base::Url* url = LastCommittedUrl();
  return store_->GetZoomLevelForView(process_id, routing_id, url ? url->scheme() : std::string(),
                                     url ? ZoomHostOf(*url) : std::string());
}

bool PageZoomController::SetZoomLevel(double level) {
  if (!std::isfinite(level)) return false;
  platform::content::RenderFrameHost* main = contents_ ? contents_->GetPrimaryMainFrame() : nullptr;
  if (mode_ == kDisabled || !main || !main->IsRenderFrameLive()) return false;
  if (mode_ == kManual) {
    if (ZoomValuesEqual(level, own_level_)) return true;
    const double old_level = own_level_;
    own_level_ = level;
    Notify({contents_, old_level, level, true, kManual});
    return true;
  }
  if (!store_) return false;
  // Must be recorded before any write to the store, both because GetZoomLevel would afterwards
  // give the new level and because the announcement looks for this record.
  pending_ = ZoomChange{contents_, GetZoomLevel(), level, false, mode_};
  // A default-mode page whose frame already has a temporary level goes this way too, because the
  // store prefers that level to the host's.
  if (mode_ == kIsolated || MainFrameUsesTemporaryLevel()) {
    SetMainFrameTemporaryLevel(level);
    Notify({contents_, own_level_, level, true, mode_});
    return true;
  }
  const platform::base::Url* url = LastCommittedUrl();
  if (!url) {
    // A record left behind would be sent with the next, unrelated announcement.
    pending_.reset();
    return false;
  }
  // The store announces the change; the pending record goes out then.
  store_->SetZoomLevelForHost(ZoomHostOf(*url), level);
  return true;
}

// The mode is not consulted here, unlike in SetZoomLevel, and own_level_ is left as it was.
void PageZoomController::SetTemporaryZoomLevel(double level) {
  if (!std::isfinite(level)) return;
  SetMainFrameTemporaryLevel(level);
  Notify({contents_, own_level_, level, true, mode_});
}

void PageZoomController::SetDefaultZoomFactor(double factor) {
  if (!std::isfinite(factor) || factor <= 0) return;
  // Nothing changes on the page yet; the factor is read when the next new document commits in the
  // main frame.
  default_zoom_factor_ = factor;
}

void PageZoomController::SetZoomMode(int32_t mode) {
  if (mode == mode_) return;
  // Read before mode_ changes, as the mode decides whether the level comes from the controller or
  // the store. mode_ itself is assigned last, so the whole switch runs under the old mode.
  const double earlier = GetZoomLevel();
  const int32_t from = mode_;
  pending_ = ZoomChange{contents_, earlier, earlier, false, mode};
  switch (mode) {
    case kDefault: {
      if (const platform::base::Url* url = LastCommittedUrl()) {
        const std::string host = ZoomHostOf(*url);
        // A host with a level of its own wins over what the page showed. Without one, the page's
        // level becomes the host's: a page isolated at 2 stores 2 for the host and keeps its look.
        if (store_ && store_->HasZoomLevel(url->scheme(), host)) {
          const double stored = store_->GetZoomLevelForHostAndScheme(url->scheme(), host);
          pending_->new_level = stored;
          SetMainFrameTemporaryLevel(stored);
        } else if (store_) {
          store_->SetZoomLevelForHost(host, earlier);
        }
      }
      // While a temporary level remains it hides the host's level, so it has to go for the page to
      // share its host's level again.
      ClearMainFrameTemporaryLevel();
      break;
    }
    case kIsolated:
      // A disabled page already carries a temporary level from when it was disabled, so nothing
      // needs writing. With no write there is no announcement, and the record is sent by hand.
      if (from == kDisabled) {
        ZoomChange change = *pending_;
        pending_.reset();
        Notify(change);
      } else {
        SetMainFrameTemporaryLevel(earlier);
      }
      break;
    case kManual:
      if (from == kDisabled) {
        ZoomChange change = *pending_;
        pending_.reset();
        Notify(change);
      } else {
        // The frame is put at the default level while the level seen so far moves into own_level_,
        // so GetZoomLevel still answers the same figure after the switch.
        SetMainFrameTemporaryLevel(store_ ? store_->GetDefaultZoomLevel() : 0);
        own_level_ = earlier;
      }
      break;
    case kDisabled: {
      const double level = store_ ? store_->GetDefaultZoomLevel() : 0;
      pending_->new_level = level;
      SetMainFrameTemporaryLevel(level);
      break;
    }
    default:
      break;
  }
  mode_ = mode;
}

void PageZoomController::DidFinishNavigation(platform::content::NavigationHandle* handle) {
  if (!handle->HasCommitted() || !handle->IsInMainFrame()) return;
  if (handle->IsErrorPage() && store_) store_->SendErrorPageZoomLevelRefresh();
  if (handle->IsSameDocument()) return;
  // The reset comes before the factor: still in manual mode, SetZoomLevel would put the factor
  // into own_level_ instead of the host's entry. The closing call then sends any record still
  // pending, or else the current level.
  ResetZoomModeOnNavigation(handle->GetURL());
  ApplyDefaultZoomFactor(handle->GetURL());
  OnZoomLevelChanged(std::string());
}

void PageZoomController::ResetZoomModeOnNavigation(const platform::base::Url& url) {
  // Disabled pages stay disabled across navigations.
  if (mode_ != kIsolated && mode_ != kManual) return;
  const double default_level = store_ ? store_->GetDefaultZoomLevel() : 0;
  own_level_ = default_level;
  const double new_level =
      store_ ? store_->GetZoomLevelForHostAndScheme(url.scheme(), ZoomHostOf(url)) : default_level;
  // The old level has to be read before the temporary one is cleared on the next line, or the
  // record would show the host's level on both sides.
  pending_ = ZoomChange{contents_, StoreLevelOfContents(), new_level, false, kDefault};
  ClearMainFrameTemporaryLevel();
  mode_ = kDefault;
}

void PageZoomController::ApplyDefaultZoomFactor(const platform::base::Url& url) {
  if (ZoomValuesEqual(default_zoom_factor_, kFactorNotSet) || !store_) return;
  if (store_->UsesTemporaryZoomLevel(previous_frame_id_.first, previous_frame_id_.second))
    store_->ClearTemporaryZoomLevel(previous_frame_id_.first, previous_frame_id_.second);
  // A guest whose embedder is at a temporary level takes that level instead of the default factor,
  // so the two stay alike after the guest navigates.
  if (embedder_ && embedder_->MainFrameUsesTemporaryLevel()) {
    SetTemporaryZoomLevel(embedder_->GetZoomLevel());
    return;
  }
  const std::string host = ZoomHostOf(url);
  const double target =
      store_->HasZoomLevel(url.scheme(), host)
          ? store_->GetZoomLevelForHostAndScheme(url.scheme(), host)
          : platform::content::ZoomFactorToZoomLevel(default_zoom_factor_);
  // A stored host level takes precedence over the factor. Nothing is written when the page is
  // already at the target, and SetZoomLevel refuses if the page is disabled.
  if (!ZoomValuesEqual(target, GetZoomLevel())) SetZoomLevel(target);
}

void PageZoomController::RenderFrameHostChanged(platform::content::RenderFrameHost*,
                                                platform::content::RenderFrameHost*) {
  // The new frame may belong to contents with a different store; subscribing again only on a
  // difference keeps the existing subscription otherwise.
  HostZoomMap* store = StoreOfContents();
  if (store != store_) Subscribe(store);
}

void PageZoomController::WebContentsDestroyed() {
  const std::vector<ZoomObserver*> observers = observers_;
  for (ZoomObserver* observer : observers) observer->OnZoomControllerDestroyed(this);
  embedder_ = nullptr;
  contents_->RemoveObserver(this);
  // The controller can outlive this call, and the null pointer is what makes the helpers above
  // answer null or false from now on.
  contents_ = nullptr;
}

}  // namespace brivanel
