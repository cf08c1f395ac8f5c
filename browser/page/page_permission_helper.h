// The answers to a page's requests for full screen, pointer and keyboard
// lock, camera and microphone. Until there is a permission manager to ask,
// full screen, the locks and capture are granted (what a session without a
// request handler answers); a granted capture gets its devices from
// media_access_answer.h. Every answer comes in a task posted to the UI
// thread, never inside the request, so a requester can rely on its own
// state being settled before it hears back.
// One helper is attached to each platform page. UI thread.
#pragma once

#include <string>

#include "platform/base/callback.h"
#include "platform/base/supports_user_data.h"
#include "platform/content/media_capture_devices.h"
#include "platform/content/media_stream_request.h"
#include "platform/content/web_contents.h"

namespace brivanel {

class PagePermissionHelper : public platform::base::SupportsUserData::Data {
 public:
  using Continuation = platform::base::OnceCallback<void(bool allowed)>;

  // The helper of `contents`, attached when it has none.
  static PagePermissionHelper* GetOrCreate(platform::content::WebContents* contents);
  static PagePermissionHelper* FromWebContents(const platform::content::WebContents* contents);

  void RequestFullscreenPermission(platform::content::RenderFrameHost* frame,
                                   const platform::content::FullscreenOptions& options,
                                   Continuation continuation);
  void RequestPointerLock(bool user_gesture, bool last_unlocked_by_target,
                          Continuation continuation);
  void RequestKeyboardLock(bool esc_key_locked, Continuation continuation);
  // A capture request of one of the page's frames; `callback` hears the
  // devices and the result once.
  void RequestMediaAccess(const platform::content::MediaStreamRequest& request,
                          platform::content::MediaResponseCallback callback);
  bool CheckMediaAccessPermission(const std::string& origin,
                                  platform::content::MediaStreamType type) const;

 private:
  PagePermissionHelper() = default;
  static void Answer(Continuation continuation, bool allowed);
};

}  // namespace brivanel
