/*
 * Puts a page's requests for permissions to the permission manager of its session and hands the
 * verdict back. A page carries at most one helper, as user data. The asking methods all end in
 * RequestPermission, which answers by callback in a later task, while the two checks ask the
 * manager and return its answer directly. Media requests take one more step: their verdict goes to
 * AnswerMediaAccessRequest, which settles the devices. Where there is no manager, the answer is
 * no.
 */
#include "browser/page/page_permission_helper.h"

#include "browser/page/media_access_answer.h"

#include <memory>
#include <optional>
#include <utility>

#include "browser/capture_device_registry.h"
#include "browser/page/permission_manager.h"
#include "browser/page/permission_names.h"
#include "browser/session_context.h"
#include "platform/content/desktop_media_id.h"
#include "platform/base/task_runner.h"
#include "platform/content/frame_tree.h"

namespace brivanel {

namespace base = platform::base;
namespace content = platform::content;
using content::MediaStreamRequestResult;
using content::MediaStreamType;
using content::PermissionType;

namespace {

// The address is the key, not the value, so storing and looking up must both use this one object.
const char kUserDataKey = 0;

void AnswerNoDevices(content::MediaResponseCallback response, MediaStreamRequestResult result) {
  std::move(response).Run(content::StreamDevicesSet(), result, nullptr);
}

}  // namespace

PagePermissionHelper::PagePermissionHelper(content::WebContents* contents) : contents_(contents) {}

PagePermissionHelper* PagePermissionHelper::GetOrCreate(content::WebContents* contents) {
  if (PagePermissionHelper* helper = FromWebContents(contents)) return helper;
  // The page's user data becomes the owner; callers only borrow the pointer, which is good no
  // longer than that entry. `contents` must not be null here, though the lookup above accepts it.
  auto* helper = new PagePermissionHelper(contents);
  contents->SetUserData(&kUserDataKey, std::unique_ptr<PagePermissionHelper>(helper));
  return helper;
}

PagePermissionHelper* PagePermissionHelper::FromWebContents(const content::WebContents* contents) {
  if (!contents) return nullptr;
  // The cast holds because GetOrCreate is the one place that stores under this key.
  return static_cast<PagePermissionHelper*>(contents->GetUserData(&kUserDataKey));
}

PermissionManager* PagePermissionHelper::GetManager() const {
  auto* context = static_cast<SessionContext*>(contents_->GetBrowserContext());
  return context ? context->GetPermissionManager() : nullptr;
}

// ---- The common path ----------------------------------------------------------------------

void PagePermissionHelper::RequestPermission(content::RenderFrameHost* frame, PermissionType kind,
                                             BoolCallback callback, base::Value::Dict details) {
  // Every answer comes in a task of its own, never inside the request (the
  // manager answers at once without a handler): a requester can rely on
  // its own state being settled before it hears back.
  auto answer = base::BindOnce(
      [](BoolCallback callback, content::PermissionStatus status) {
        // The status shrinks to a bool here: kGranted gives true and any other status false.
        base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
            std::move(callback), status == content::PermissionStatus::kGranted));
      },
      std::move(callback));
  PermissionManager* manager = GetManager();
  if (!manager) {
    // Goes through `answer` as well, so even this refusal arrives in a later task.
    std::move(answer).Run(content::PermissionStatus::kDenied);
    return;
  }
  // The manager is given the page's last committed URL even when `frame` is a sub-frame, and no
  // user gesture; RequestPointerLock hands its gesture flag to its own callback instead.
  manager->RequestPermissionWithDetails(kind, frame, contents_->GetLastCommittedURL(),
                                        /*user_gesture=*/false, std::move(details),
                                        std::move(answer));
}

void PagePermissionHelper::RequestNotificationPermission(content::RenderFrameHost* frame,
                                                         BoolCallback callback) {
  RequestPermission(frame, PermissionType::kNotifications, std::move(callback));
}

void PagePermissionHelper::RequestFullscreenPermission(content::RenderFrameHost* frame,
                                                       BoolCallback callback) {
  RequestPermission(frame, PermissionType::kFullscreen, std::move(callback));
}

void PagePermissionHelper::RequestPointerLock(bool user_gesture, bool last_unlocked_by_target,
                                              PointerLockCallback callback) {
  // The bound values fill the callback's first parameters and the verdict comes last. The page is
  // bound weakly, since it may be gone by the time the posted answer runs.
  RequestPermission(contents_->GetPrimaryMainFrame(), PermissionType::kPointerLock,
                    base::BindOnce(std::move(callback), contents_->GetWeakPtr(), user_gesture,
                                   last_unlocked_by_target));
}

void PagePermissionHelper::RequestKeyboardLock(bool esc_key_locked, KeyboardLockCallback callback) {
  RequestPermission(contents_->GetPrimaryMainFrame(), PermissionType::kKeyboardLock,
                    base::BindOnce(std::move(callback), contents_->GetWeakPtr(), esc_key_locked));
}

void PagePermissionHelper::RequestOpenLinkExternallyPermission(content::RenderFrameHost* frame,
                                                               BoolCallback callback,
                                                               const base::Url& url) {
  base::Value::Dict details;
  details.Set(kPermissionExternalUrlKey, url.possibly_invalid_spec());
  RequestPermission(frame, PermissionType::kOpenExternal, std::move(callback), std::move(details));
}

// ---- Capture ------------------------------------------------------------------------------

void PagePermissionHelper::RequestMediaAccess(const content::MediaStreamRequest& request,
                                              content::MediaResponseCallback response) {
  // Only a camera or microphone adds a name, so a request with neither is asked about with an
  // empty list, and a request for both names both in one question.
  base::Value::List types;
  if (request.audio_type == MediaStreamType::kDeviceAudioCapture)
    types.Append(std::string(kMediaTypeAudioName));
  if (request.video_type == MediaStreamType::kDeviceVideoCapture)
    types.Append(std::string(kMediaTypeVideoName));
  base::Value::Dict details;
  details.Set(kPermissionMediaTypesKey, std::move(types));
  details.Set(kPermissionSecurityOriginKey, request.security_origin);
  content::RenderFrameHost* frame =
      content::RenderFrameHost::FromID(request.render_process_id, request.render_frame_id);
  // Asked as kAudioCapture even for a camera alone; the media types in the details tell the kinds
  // apart. The request is bound by copy because the answer comes after this call has returned, and
  // the weak pointer drops the result if the helper is gone by then.
  RequestPermission(frame, PermissionType::kAudioCapture,
                    base::BindOnce(&PagePermissionHelper::OnMediaPermissionResult,
                                   weak_factory_.GetWeakPtr(), request, std::move(response)),
                    std::move(details));
}

void PagePermissionHelper::OnMediaPermissionResult(content::MediaStreamRequest request,
                                                   content::MediaResponseCallback response,
                                                   bool allowed) {
  AnswerMediaAccessRequest(request, std::move(response), allowed);
}

bool PagePermissionHelper::CheckMediaAccessPermission(const std::string& security_origin,
                                                      MediaStreamType type) const {
  PermissionManager* manager = GetManager();
  if (!manager) return false;
  base::Value::Dict details;
  details.Set(kPermissionSecurityOriginKey, security_origin);
  // Any type but kDeviceAudioCapture counts as video, here and in `kind` below; the two choices
  // must agree, or the manager would be told one kind and asked about another.
  details.Set(kPermissionMediaTypeKey, type == MediaStreamType::kDeviceAudioCapture
                                           ? kMediaTypeAudioName
                                           : kMediaTypeVideoName);
  const PermissionType kind = type == MediaStreamType::kDeviceAudioCapture
                                  ? PermissionType::kAudioCapture
                                  : PermissionType::kVideoCapture;
  // The main frame and the page's URL stand for the asker; the origin itself is known only from
  // the details.
  return manager->CheckPermissionWithDetails(kind, contents_->GetPrimaryMainFrame(),
                                             contents_->GetLastCommittedURL(), std::move(details));
}

bool PagePermissionHelper::CheckSerialAccess(const std::string& origin) const {
  PermissionManager* manager = GetManager();
  if (!manager) return false;
  base::Value::Dict details;
  // The origin goes through base::Url first, so the detail holds that class's spelling of it,
  // while CheckMediaAccessPermission passes its origin text on unchanged.
  details.Set(kPermissionSecurityOriginKey, base::Url(origin).possibly_invalid_spec());
  return manager->CheckPermissionWithDetails(PermissionType::kSerial,
                                             contents_->GetPrimaryMainFrame(),
                                             contents_->GetLastCommittedURL(), std::move(details));
}

}  // namespace brivanel
