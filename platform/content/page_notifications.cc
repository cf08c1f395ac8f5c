/*
 * Routes notification traffic between renderer frames and the embedder's service. Show builds an
 * id, records its owner and hands the notification to the service; later reports come back by id
 * through Dispatch, which finds the owner and calls its renderer. Two maps, id to owner and owner
 * to id, mirror each other, so entries must be added and removed in pairs. Closing, clicking,
 * failing or losing the frame removes the pair, after which late reports for that id are ignored.
 */
#include "platform/content/page_notifications.h"

#include <limits>
#include <string>
#include <utility>

#include "platform/content/browser_context.h"
#include "platform/content/frame_interfaces.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/ui/image_file.h"

namespace platform::content {

namespace {

// The length check comes first because the loop indexes bytes without a check of its own.
bool StartsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> head) {
  if (bytes.size() < head.size()) return false;
  size_t i = 0;
  for (uint8_t b : head)
    if (bytes[i++] != b) return false;
  return true;
}

PlatformNotificationService* ServiceOf(RenderFrameHost* frame) {
  BrowserContext* context = frame->GetProcess()->GetBrowserContext();
  return context ? context->GetPlatformNotificationService() : nullptr;
}

}  // namespace

ui::Bitmap DecodeNotificationIcon(std::span<const uint8_t> bytes) {
  std::optional<ui::Bitmap> bitmap;
  // By what the bytes are, not by what the server called them.
  if (StartsWith(bytes, {0x89, 'P', 'N', 'G'})) {
    bitmap = ui::DecodePng(bytes);
  } else if (StartsWith(bytes, {0xFF, 0xD8, 0xFF})) {
    bitmap = ui::DecodeJpeg(bytes);
  }
  // A side of 1024 passes and 1025 gives an empty bitmap; Show still goes on without the icon.
  if (!bitmap || bitmap->width() > kMaxNotificationIconSide ||
      bitmap->height() > kMaxNotificationIconSide)
    return {};
  return std::move(*bitmap);
}

PageNotifications* PageNotifications::Get() {
  // Never deleted, so no destructor runs at process exit.
  static PageNotifications* instance = new PageNotifications();
  return instance;
}

NotificationEventDispatcher* NotificationEventDispatcher::GetInstance() {
  return PageNotifications::Get();
}

bool PageNotifications::Show(RenderFrameHost* frame, int32_t token, PageNotificationData data,
                             std::span<const uint8_t> icon) {
  const Owner owner{frame->GetProcess()->GetID(), frame->GetRoutingID(), token};
  if (by_owner_.count(owner)) return false;
  PlatformNotificationService* service = ServiceOf(frame);
  // False is kept for a reused token, so a missing service still counts as success; nothing is
  // recorded and no event will follow.
  if (!service) return true;
  // One tag of one origin names one notification, so a second with it
  // replaces the first; an untagged one is the frame's own.
  const std::string origin = frame->GetLastCommittedOrigin();
  std::string id = "p#" + origin + "#";
  // The leading digit keeps the two forms apart: process 3, routing 7, token 2 without a tag ends
  // in 13.7.2, while a tag of 3.7.2 ends in 03.7.2.
  if (data.tag.empty()) {
    id += "1" + std::to_string(std::get<0>(owner)) + "." + std::to_string(std::get<1>(owner)) +
          "." + std::to_string(token);
  } else {
    id += "0" + data.tag;
  }
  // The page's object of the one replaced hears its close before the new
  // one is shown: to the page they are two notifications.
  if (by_id_.count(id)) Dispatch(id, Event::kClosed);
  // The dispatch above has removed a replaced owner's pair; otherwise its old token would still
  // map to this id and could close the new notification. Recording comes before the service call
  // so that a report made during that call finds its owner.
  by_id_[id] = owner;
  by_owner_[owner] = id;
  NotificationResources resources;
  resources.icon = DecodeNotificationIcon(icon);
  service->ShowPageNotification(frame, id, data, resources);
  return true;
}

void PageNotifications::Close(RenderFrameHost* frame, int32_t token) {
  auto it = by_owner_.find({frame->GetProcess()->GetID(), frame->GetRoutingID(), token});
  if (it == by_owner_.end()) return;
  // A copy, since forgetting the notification erases the map node that holds this string.
  const std::string id = it->second;
  if (PlatformNotificationService* service = ServiceOf(frame)) service->ClosePageNotification(id);
  // The service may have reported the close itself.
  if (by_id_.count(id)) Dispatch(id, Event::kClosed);
}

void PageNotifications::ForgetFrame(int process_id, int32_t routing_id) {
  // Keys sort by process, then routing id, then token, so a frame's entries lie side by side and
  // the loop can stop at the first foreign key.
  auto it = by_owner_.lower_bound({process_id, routing_id, 0});
  while (it != by_owner_.end() && std::get<0>(it->first) == process_id &&
         std::get<1>(it->first) == routing_id) {
    by_id_.erase(it->second);
    it = by_owner_.erase(it);
  }
}

void PageNotifications::ForgetProcess(int process_id) {
  auto it = by_owner_.lower_bound({process_id, std::numeric_limits<int32_t>::min(), 0});
  while (it != by_owner_.end() && std::get<0>(it->first) == process_id) {
    by_id_.erase(it->second);
    it = by_owner_.erase(it);
  }
}

std::string PageNotifications::IdOf(int process_id, int32_t routing_id, int32_t token) const {
  auto it = by_owner_.find({process_id, routing_id, token});
  return it == by_owner_.end() ? std::string() : it->second;
}

void PageNotifications::DispatchPageShowEvent(const std::string& id) { Dispatch(id, Event::kShown); }
// The closure runs even when the id is unknown or the frame is gone, so the caller is not left
// waiting.
void PageNotifications::DispatchPageClickEvent(const std::string& id, base::OnceClosure done) {
  Dispatch(id, Event::kClicked);
  if (done) std::move(done).Run();
}
void PageNotifications::DispatchPageCloseEvent(const std::string& id, base::OnceClosure done) {
  Dispatch(id, Event::kClosed);
  if (done) std::move(done).Run();
}
void PageNotifications::DispatchPageErrorEvent(const std::string& id) { Dispatch(id, Event::kFailed); }

void PageNotifications::Dispatch(const std::string& id, Event event) {
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  // Copied by value because Forget erases the element it comes from.
  const auto [process_id, routing_id, token] = it->second;
  // A click, a close and a failure end the page's notification.
  if (event != Event::kShown) Forget(id);
  RenderFrameHost* frame = RenderFrameHost::FromID(process_id, routing_id);
  if (!frame || !frame->IsRenderFrameLive()) return;
  Renderer* renderer = frame->GetProcess()->GetRenderer();
  if (!renderer) return;
  switch (event) {
    case Event::kShown: return renderer->NotificationShown(routing_id, token);
    case Event::kClicked: return renderer->NotificationClicked(routing_id, token);
    case Event::kClosed: return renderer->NotificationClosed(routing_id, token);
    case Event::kFailed: return renderer->NotificationFailed(routing_id, token);
  }
}

void PageNotifications::Forget(const std::string& id) {
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  // The owner is read through the iterator, so this erase must precede the one that invalidates
  // it.
  by_owner_.erase(it->second);
  by_id_.erase(it);
}

}  // namespace platform::content
