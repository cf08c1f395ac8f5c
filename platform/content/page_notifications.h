// The engine's side of page notifications in the browser process: a
// frame's show and close (already checked to come from a live frame of the
// renderer that sent them) go to the embedder's notification service under
// an id of the engine's making, and the embedder's reports go back to the
// frame that owns the id. A renderer names its notifications only by its
// own numbers for them, so it can never reach another frame's. UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <tuple>

#include "platform/content/platform_notification_service.h"

namespace platform::content {

class RenderFrameHost;

// The longest side an icon may have; a larger one is shown without icon.
inline constexpr uint32_t kMaxNotificationIconSide = 1024;

// The icon's bitmap from the bytes a frame fetched (PNG or JPEG); empty
// when they are no such image or beyond the limits.
ui::Bitmap DecodeNotificationIcon(std::span<const uint8_t> bytes);

class PageNotifications : public NotificationEventDispatcher {
 public:
  static PageNotifications* Get();

  // The frame's notification `token`. False when the frame already has a
  // live notification of that number (the renderer is then at fault).
  bool Show(RenderFrameHost* frame, int32_t token, PageNotificationData data,
            std::span<const uint8_t> icon);
  // The page closed it: the service hides it, then the page hears its
  // close event. A number the frame has no notification of does nothing
  // (it may have ended meanwhile).
  void Close(RenderFrameHost* frame, int32_t token);
  // The frame is gone: its notifications no longer report to anyone.
  void ForgetFrame(int process_id, int32_t routing_id);
  // The renderer ended: the same, for all its frames.
  void ForgetProcess(int process_id);

  // The engine id a frame's notification has, empty for none (tests).
  std::string IdOf(int process_id, int32_t routing_id, int32_t token) const;
  size_t size() const { return by_id_.size(); }

  // NotificationEventDispatcher:
  void DispatchPageShowEvent(const std::string& id) override;
  void DispatchPageClickEvent(const std::string& id, base::OnceClosure done) override;
  void DispatchPageCloseEvent(const std::string& id, base::OnceClosure done) override;
  void DispatchPageErrorEvent(const std::string& id) override;

 private:
  using Owner = std::tuple<int, int32_t, int32_t>;  // process, routing, token
  enum class Event { kShown, kClicked, kClosed, kFailed };
  // Tells the owner of `id`; a final event forgets the id.
  void Dispatch(const std::string& id, Event event);
  void Forget(const std::string& id);

  std::map<std::string, Owner> by_id_;
  std::map<Owner, std::string> by_owner_;
};

}  // namespace platform::content
