/*
 * Settles a page's capture request once permission is decided, by running its callback with
 * devices and a result code. AnswerMediaAccessRequest sorts a granted request by its stream types
 * and moves the callback into one of three paths: older tab or desktop capture, camera and
 * microphone, or display capture. The first two answer before they return, while display capture
 * may answer later, when the handler set on the session replies. Once the callback is moved on,
 * the giver must not touch it again.
 */
#include "browser/page/media_access_answer.h"

#include <memory>
#include <optional>
#include <utility>

#include "browser/capture_device_registry.h"
#include "browser/page/media_names.h"
#include "browser/session_context.h"
#include "platform/content/desktop_media_id.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents.h"

namespace brivanel {

namespace content = platform::content;
using content::MediaStreamDevice;
using content::MediaStreamRequestResult;
using content::MediaStreamType;

namespace {

// Leaving out `devices` sends the empty set, as the refusals here do. The call uses up the
// callback, so nothing may answer after it.
void Answer(content::MediaResponseCallback callback, MediaStreamRequestResult result,
            content::StreamDevicesSet devices = {}) {
  std::move(callback).Run(devices, result, nullptr);
}

bool IsOlderPageOrDesktopCapture(const content::MediaStreamRequest& request) {
  return request.video_type == MediaStreamType::kGumTabVideoCapture ||
         request.video_type == MediaStreamType::kGumDesktopVideoCapture ||
         request.audio_type == MediaStreamType::kGumTabAudioCapture ||
         request.audio_type == MediaStreamType::kGumDesktopAudioCapture;
}

void AnswerOlderCapture(const content::MediaStreamRequest& request,
                        content::MediaResponseCallback callback) {
  content::StreamDevices stream;
  if (request.audio_type == MediaStreamType::kGumDesktopAudioCapture) {
    stream.audio_device = MediaStreamDevice{request.audio_type, std::string(kLoopbackInputDeviceId),
                                            std::string(kLoopbackDeviceName), {}};
  } else if (request.audio_type == MediaStreamType::kGumTabAudioCapture) {
    stream.audio_device = MediaStreamDevice{request.audio_type, {}, {}, {}};
  }
  if (request.video_type == MediaStreamType::kGumDesktopVideoCapture) {
    content::DesktopMediaId source;
    // Only the first id counts: a list of "" and "x" leaves `source` null and ends at the whole
    // screen. The empty() test has to come first, because front() needs an element.
    if (!request.requested_video_device_ids.empty() &&
        !request.requested_video_device_ids.front().empty())
      source = content::DesktopMediaId::Parse(request.requested_video_device_ids.front());
    // Nothing named (or nothing readable): the whole screen.
    if (source.is_null()) source = {content::DesktopMediaId::Type::kScreen, content::DesktopMediaId::kNullId};
    stream.video_device = MediaStreamDevice{request.video_type, source.ToString(),
                                            std::string(kDesktopVideoDeviceName), {}};
  } else if (request.video_type == MediaStreamType::kGumTabVideoCapture) {
    stream.video_device = MediaStreamDevice{request.video_type, {}, {}, {}};
  }
  // Worked out before `stream` is moved from below. AnswerMediaAccessRequest comes here only with
  // at least one older type, and each of those fills a device above, so its requests end in kOk.
  const bool any = stream.audio_device || stream.video_device;
  Answer(std::move(callback), any ? MediaStreamRequestResult::kOk : MediaStreamRequestResult::kNoHardware,
         {std::move(stream)});
}

void AnswerDisplayCapture(const content::MediaStreamRequest& request,
                          content::MediaResponseCallback callback) {
  content::RenderFrameHost* frame =
      content::RenderFrameHost::FromID(request.render_process_id, request.render_frame_id);
  // The frame went: nobody is left to hear it.
  if (!frame || !frame->GetWebContents() || !frame->GetWebContents()->GetBrowserContext()) return;
  auto* context = static_cast<SessionContext*>(frame->GetWebContents()->GetBrowserContext());
  // Exactly one of the two answers the page: the handler's reply, or the
  // refusal when there is no handler.
  auto shared = std::make_shared<content::MediaResponseCallback>(std::move(callback));
  // Holds a share of the callback, not the callback itself: if there is no handler, this argument
  // is destroyed unrun inside the call below, and a callback moved straight into it would be lost
  // before the refusal could use it.
  content::MediaResponseCallback handler_part = platform::base::BindOnce(
      [](std::shared_ptr<content::MediaResponseCallback> shared,
         const content::StreamDevicesSet& devices, MediaStreamRequestResult result,
         std::unique_ptr<content::MediaStreamUI> ui) {
        if (*shared) std::move(*shared).Run(devices, result, std::move(ui));
      },
      shared);
  if (!context->RunDisplayMediaRequestHandler(request, std::move(handler_part)) && *shared)
    Answer(std::move(*shared), MediaStreamRequestResult::kNotSupported);
}

}  // namespace

void SelectCaptureDevices(const content::MediaStreamRequest& request,
                          content::MediaResponseCallback callback) {
  CaptureDeviceRegistry* registry = CaptureDeviceRegistry::Instance();
  content::StreamDevices stream;
  if (request.audio_type == MediaStreamType::kDeviceAudioCapture) {
    stream.audio_device =
        registry->GetPreferredAudioDevice(nullptr, request.requested_audio_device_ids);
    // One missing kind refuses the whole request: with a microphone but no camera, a request for
    // both gets kNoHardware and no microphone.
    if (!stream.audio_device) return Answer(std::move(callback), MediaStreamRequestResult::kNoHardware);
  }
  if (request.video_type == MediaStreamType::kDeviceVideoCapture) {
    stream.video_device =
        registry->GetPreferredVideoDevice(nullptr, request.requested_video_device_ids);
    if (!stream.video_device) return Answer(std::move(callback), MediaStreamRequestResult::kNoHardware);
  }
  Answer(std::move(callback), MediaStreamRequestResult::kOk, {std::move(stream)});
}

void AnswerMediaAccessRequest(const content::MediaStreamRequest& request,
                              content::MediaResponseCallback callback, bool allowed) {
  if (!allowed) return Answer(std::move(callback), MediaStreamRequestResult::kPermissionDenied);
  if (IsOlderPageOrDesktopCapture(request)) return AnswerOlderCapture(request, std::move(callback));
  // Either kind is enough. Without this test SelectCaptureDevices would answer a request for
  // neither with kOk and a stream holding no device.
  if (request.video_type == MediaStreamType::kDeviceVideoCapture ||
      request.audio_type == MediaStreamType::kDeviceAudioCapture)
    return SelectCaptureDevices(request, std::move(callback));
  if (request.IsDisplayCapture()) return AnswerDisplayCapture(request, std::move(callback));
  Answer(std::move(callback), MediaStreamRequestResult::kNotSupported);
}

}  // namespace brivanel
