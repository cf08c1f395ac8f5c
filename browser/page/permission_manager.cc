/*
 * Permission questions from pages are passed to handlers the application installs, with a fixed
 * answer or the session context standing in where there is none. Requests are asynchronous: each
 * is stored under an id, the handler is called once per kind, and the completion runs when the
 * last kind is answered. Checks, device questions and USB class questions are answered within the
 * call. Removing the request handler or destroying the manager settles what is still pending, and
 * since completions may re-enter, entries removed during that walk are only marked until it ends.
 */
#include "browser/page/permission_manager.h"

#include <algorithm>
#include <utility>

#include "browser/page/permission_names.h"
#include "browser/session_context.h"
#include "common/bindings/page_converter.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents.h"

namespace brivanel {

namespace base = platform::base;
namespace content = platform::content;

// One request for one or more kinds. kinds and results run in parallel, so the answer for kinds[i]
// lands in results[i], and unanswered counts the slots still waiting.
struct PermissionManager::PendingRequest {
  int32_t render_process_id = 0;
  int32_t render_frame_id = 0;
  StatusesCallback completion;
  std::vector<Kind> kinds;
  std::vector<Status> results;
  size_t unanswered = 0;
};

namespace {

std::string SerializeOrigin(const base::Url& url) {
  if (!url.has_authority() || url.host().empty()) return "null";
  std::string origin = url.scheme() + "://" + url.host();
  if (!url.port().empty()) origin += ":" + url.port();
  return origin;
}

content::WebContents* ContentsOf(content::RenderFrameHost* frame) {
  return frame ? frame->GetWebContents() : nullptr;
}

// Climbs to the top of the frame tree; a null frame gives null.
content::RenderFrameHost* MainFrameOf(content::RenderFrameHost* frame) {
  while (frame && frame->GetParent()) frame = frame->GetParent();
  return frame;
}

}  // namespace

PermissionManager::PermissionManager(SessionContext* context) : context_(context) {}

// The weak pointers go first, so a handler that still holds an answer callback can run it during
// or after settling without reaching this object.
PermissionManager::~PermissionManager() {
  // A requester would otherwise wait for good: what is left is answered
  // with what it has, unanswered kinds denied.
  weak_factory_.InvalidateWeakPtrs();
  SettleAllPending();
}

// ---- Handlers ---------------------------------------------------------------------------

void PermissionManager::InstallRequestHandler(RequestHandler handler) {
  // Tested before the move, since the parameter's state cannot be relied on afterwards.
  const bool removing = !handler;
  // Stored first: a request made by a completion below is answered by the
  // new state, not left with the handler going away.
  request_handler_ = std::move(handler);
  // Only removal settles. When one handler replaces another, open requests stay pending and can
  // still be answered through the callbacks the earlier handler was given.
  if (removing && !pending_.empty()) SettleAllPending();
}

void PermissionManager::InstallCheckHandler(CheckHandler handler) {
  check_handler_ = std::move(handler);
}

void PermissionManager::InstallDeviceHandler(DeviceHandler handler) {
  // Installing an empty handler brings back the session context's own grants as the basis for
  // device checks.
  device_handler_ = std::move(handler);
}

void PermissionManager::InstallUsbClassesHandler(UsbClassesHandler handler) {
  usb_classes_handler_ = std::move(handler);
}

void PermissionManager::InstallPairingHandler(PairingHandler handler) {
  pairing_handler_ = std::move(handler);
}

void PermissionManager::SettleAllPending() {
  // A depth rather than a flag, because a completion may remove the request handler again and
  // start a second walk inside this one.
  ++walk_depth_;
  std::vector<int32_t> ids;
  ids.reserve(pending_.size());
  // The ids are copied so that requests added by a completion are not visited, and so that the
  // loop does not depend on iterators into a container that may grow.
  for (const auto& [id, request] : pending_) ids.push_back(id);
  for (int32_t id : ids) {
    // An earlier completion, or a walk nested in it, may have finished this request already; its
    // entry is still in the map, so the mark is what prevents a second settling.
    if (std::binary_search(removed_during_walk_.begin(), removed_during_walk_.end(), id)) continue;
    auto it = pending_.find(id);
    if (it == pending_.end()) continue;
    // Completion and results leave the entry before any outside code runs. Slots not yet answered
    // still hold the denial they started with.
    StatusesCallback completion = std::move(it->second->completion);
    std::vector<Status> results = it->second->results;
    EraseRequest(id);
    // May re-enter (a new request, an answer, another removal): the walk
    // stays valid, as the entries it visits are only marked.
    if (completion) std::move(completion).Run(results);
  }
  --walk_depth_;
  // Only the outermost walk erases. An inner one doing so would remove entries while an outer walk
  // is still in progress.
  if (walk_depth_ == 0) {
    for (int32_t id : removed_during_walk_) pending_.erase(id);
    removed_during_walk_.clear();
  }
}

void PermissionManager::EraseRequest(int32_t id) {
  if (walk_depth_ > 0) {
    // Kept sorted and free of duplicates for the binary searches elsewhere: with {3, 7} marked,
    // removing 5 gives {3, 5, 7}, and removing it again changes nothing.
    auto at = std::lower_bound(removed_during_walk_.begin(), removed_during_walk_.end(), id);
    if (at == removed_during_walk_.end() || *at != id) removed_during_walk_.insert(at, id);
    return;
  }
  pending_.erase(id);
}

// ---- Requests ---------------------------------------------------------------------------

void PermissionManager::RequestPermissionWithDetails(Kind kind, content::RenderFrameHost* frame,
                                                     const base::Url& requesting_origin,
                                                     bool user_gesture, base::Value::Dict details,
                                                     StatusCallback callback) {
  // Frames inside a fenced frame are denied at once, without asking the handler.
  if (content::IsNestedWithinFencedFrame(frame)) {
    std::move(callback).Run(Status::kDenied);
    return;
  }
  content::PermissionRequestDescription request;
  request.permissions = {kind};
  request.user_gesture = user_gesture;
  request.requesting_origin = SerializeOrigin(requesting_origin);
  // The single kind travels as a list of one, and the wrapper turns the list of answers back into
  // one status. An empty list counts as a denial.
  RequestPermissions(frame, request, std::move(details),
                     base::BindOnce(
                         [](StatusCallback callback, const std::vector<Status>& statuses) {
                           std::move(callback).Run(statuses.empty() ? Status::kDenied
                                                                    : statuses.front());
                         },
                         std::move(callback)));
}

void PermissionManager::RequestPermissionsForFrame(
    content::RenderFrameHost* frame, const content::PermissionRequestDescription& request,
    StatusesCallback callback) {
  if (content::IsNestedWithinFencedFrame(frame)) {
    // The caller expects one status per kind in the same order, so three kinds give three denials.
    std::move(callback).Run(std::vector<Status>(request.permissions.size(), Status::kDenied));
    return;
  }
  RequestPermissions(frame, request, base::Value::Dict(), std::move(callback));
}

void PermissionManager::RequestPermissions(content::RenderFrameHost* frame,
                                           const content::PermissionRequestDescription& request,
                                           base::Value::Dict details,
                                           StatusesCallback callback) {
  const std::vector<Kind>& kinds = request.permissions;
  const int32_t process_id = frame ? frame->GetProcess()->GetID() : 0;
  // An entry with no kinds would never finish, as completion is driven by the handler's answers
  // and there would be none.
  if (kinds.empty()) {
    std::move(callback).Run({});
    return;
  }
  // Without a handler every kind is granted on the spot, with the same side effects a granted
  // answer from a handler would have.
  if (!request_handler_) {
    std::vector<Status> results;
    for (Kind kind : kinds) {
      ApplyGrantEffects(kind, process_id);
      results.push_back(Status::kGranted);
    }
    std::move(callback).Run(results);
    return;
  }
  content::WebContents* contents = ContentsOf(frame);
  auto pending = std::make_unique<PendingRequest>();
  pending->render_process_id = process_id;
  pending->render_frame_id = frame ? frame->GetRoutingID() : 0;
  pending->completion = std::move(callback);
  pending->kinds = kinds;
  // Starting from denial means that a request settled early reports unanswered kinds as denied.
  pending->results.assign(kinds.size(), Status::kDenied);
  pending->unanswered = kinds.size();
  const int32_t id = next_request_id_++;
  // Stored before the handler is called, because the handler may answer at once and
  // OnPermissionResponse looks the request up by id.
  pending_[id] = std::move(pending);

  // Set after the caller's details were taken over, so these two values replace any the caller put
  // under the same keys.
  details.Set(kPermissionRequestingUrlKey, frame ? frame->GetLastCommittedURL().spec() : "");
  details.Set(kPermissionMainFrameKey, frame && !frame->GetParent());
  const base::Value details_value(std::move(details));
  // A handler replaced or removed during its own call stays alive until
  // the call returns.
  RequestHandler handler = request_handler_;
  base::WeakPtr<PermissionManager> self = weak_factory_.GetWeakPtr();
  for (size_t i = 0; i < kinds.size(); ++i) {
    // The handler may destroy the manager, so the weak pointer is tested before each call. If the
    // request is merely settled midway, the remaining kinds are still asked about and their
    // answers find no live entry.
    if (!self) return;
    handler.Run(contents, kinds[i],
                base::BindOnce(
                    [](base::WeakPtr<PermissionManager> manager, int32_t id, size_t index,
                       Status status) {
                      if (manager) manager->OnPermissionResponse(id, index, status);
                    },
                    self, id, i),
                details_value);
  }
}

// With two kinds, a grant for index 1 gives {denied, granted} and leaves one unanswered, so
// nothing is reported yet. The answer for index 0 brings the count to 0 and runs the completion
// with both. Each callback is a once-callback, so a slot cannot be counted twice.
void PermissionManager::OnPermissionResponse(int32_t id, size_t index, Status status) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  // A marked request has already been completed and only its entry remains, so a late answer is
  // dropped.
  if (std::binary_search(removed_during_walk_.begin(), removed_during_walk_.end(), id)) return;
  PendingRequest& request = *it->second;
  if (index >= request.kinds.size() || request.unanswered == 0) return;
  // The effects of a grant apply at once, even while other kinds of the same request are still
  // waiting.
  if (status == Status::kGranted) ApplyGrantEffects(request.kinds[index], request.render_process_id);
  request.results[index] = status;
  if (--request.unanswered > 0) return;
  // Taken out before the erase, which may destroy the entry that `request` refers to. The
  // completion runs last because it may re-enter or destroy the manager.
  StatusesCallback completion = std::move(request.completion);
  std::vector<Status> results = request.results;
  EraseRequest(id);
  if (completion) std::move(completion).Run(results);
}

// Some kinds need more than a status to take effect: geolocation needs the opt-in to location
// services, and MIDI system exclusive needs a grant for the renderer process. Other kinds need
// nothing here.
void PermissionManager::ApplyGrantEffects(Kind kind, int32_t render_process_id) const {
  if (kind == Kind::kGeolocation)
    content::GeolocationControl::GetInstance()->UserDidOptIntoLocationServices();
  else if (kind == Kind::kMidiSysex)
    content::ChildProcessSecurityPolicy::GetInstance()->GrantSendMidiSysExMessage(render_process_id);
}

// ---- Checks -----------------------------------------------------------------------------

bool PermissionManager::CheckPermissionWithDetails(Kind kind, content::RenderFrameHost* frame,
                                                   const base::Url& requesting_url,
                                                   base::Value::Dict details) const {
  // Without a check handler the answer is yes, matching how requests are granted without a request
  // handler.
  if (!check_handler_) return true;
  content::WebContents* contents = ContentsOf(frame);
  // Without a frame the requesting URL is left out of the details, the main frame flag is false
  // and the handler receives null contents.
  if (frame) details.Set(kPermissionRequestingUrlKey, frame->GetLastCommittedURL().spec());
  details.Set(kPermissionMainFrameKey, frame && !frame->GetParent());
  if (kind == Kind::kAudioCapture)
    details.Set(kPermissionMediaTypeKey, kMediaTypeAudioName);
  else if (kind == Kind::kVideoCapture)
    details.Set(kPermissionMediaTypeKey, kMediaTypeVideoName);
  // The copy keeps the handler alive if it replaces or removes itself while running.
  CheckHandler handler = check_handler_;
  return handler.Run(contents, kind, requesting_url, base::Value(std::move(details)));
}

PermissionManager::Status PermissionManager::CheckPermissionForOrigin(
    Kind kind, const base::Url& requesting_url, const base::Url& embedding_url) const {
  base::Value::Dict details;
  details.Set(kPermissionEmbeddingOriginKey, embedding_url.spec());
  // Only origins are known here, so no frame is passed on and the handler has to judge by the
  // requesting URL and the embedding origin.
  return CheckPermissionWithDetails(kind, nullptr, requesting_url, std::move(details))
             ? Status::kGranted
             : Status::kDenied;
}

PermissionManager::Status PermissionManager::CheckPermissionForFrame(
    Kind kind, content::RenderFrameHost* frame) {
  if (content::IsNestedWithinFencedFrame(frame)) return Status::kDenied;
  base::Value::Dict details;
  // The embedding origin comes from the top of the frame tree, while the requesting one is the
  // frame's own. For a main frame both describe the same document.
  content::RenderFrameHost* main = MainFrameOf(frame);
  details.Set(kPermissionEmbeddingOriginKey, main ? main->GetLastCommittedURL().spec() : "");
  const base::Url requesting(frame ? frame->GetLastCommittedOrigin() : std::string());
  return CheckPermissionWithDetails(kind, frame, requesting, std::move(details))
             ? Status::kGranted
             : Status::kDenied;
}

content::PermissionResult PermissionManager::GetPermissionResultForOrigin(
    Kind kind, const std::string& requesting_origin, const std::string& embedding_origin) {
  return {CheckPermissionForOrigin(kind, base::Url(requesting_origin), base::Url(embedding_origin)),
          0};
}

PermissionManager::Status PermissionManager::GetPermissionStatus(Kind kind,
                                                                 const std::string& origin) {
  // With a single origin given, it stands as both requester and embedder.
  return CheckPermissionForOrigin(kind, base::Url(origin), base::Url(origin));
}

PermissionManager::Status PermissionManager::GetPermissionStatusForEmbeddedRequester(
    Kind kind, content::RenderFrameHost* frame, const std::string& origin) {
  if (content::IsNestedWithinFencedFrame(frame)) return Status::kDenied;
  // The frame supplies the requesting origin and the argument the embedding one. The frame is then
  // left out, so the handler sees this check without contents.
  return CheckPermissionForOrigin(
      kind, base::Url(frame ? frame->GetLastCommittedOrigin() : std::string()), base::Url(origin));
}

uint64_t PermissionManager::SubscribeToPermissionStatusChange(Kind, content::RenderFrameHost*,
                                                              const std::string&,
                                                              StatusChangeCallback) {
  // No change is ever reported.
  return 0;
}

// ---- Devices ----------------------------------------------------------------------------

bool PermissionManager::CheckDevicePermission(Kind kind, const std::string& origin,
                                              const base::Value::Dict& device) const {
  // Without a handler the grants kept by the session context decide, and without a context the
  // device is refused.
  if (!device_handler_)
    return context_ && context_->CheckDevicePermission(origin, device, static_cast<int>(kind));
  base::Value::Dict details;
  details.Set(kDeviceKindKey, std::string(PermissionKindText(kind)));
  details.Set(kDeviceOriginKey, origin);
  details.Set(kDeviceDescriptionKey, device.Clone());
  DeviceHandler handler = device_handler_;
  return handler.Run(details);
}

void PermissionManager::GrantDevicePermission(Kind kind, const std::string& origin,
                                              const base::Value::Dict& device) const {
  // With a handler the application decides every check itself.
  if (device_handler_ || !context_) return;
  context_->GrantDevicePermission(origin, device, static_cast<int>(kind));
}

void PermissionManager::RevokeDevicePermission(Kind kind, const std::string& origin,
                                               const base::Value::Dict& device) const {
  // Unlike granting, revoking goes to the context even when a handler is installed, so a grant
  // stored before the handler came can still be withdrawn.
  if (context_) context_->RevokeDevicePermission(origin, device, static_cast<int>(kind));
}

std::vector<uint8_t> PermissionManager::CheckUsbProtectedClasses(
    const std::vector<uint8_t>& classes) const {
  // The result lists the classes that stay protected, so returning the input unchanged keeps full
  // protection.
  if (!usb_classes_handler_) return classes;
  base::Value::List names;
  // Codes are translated to the names the handler works with; a code that is not in the table is
  // left out of the list.
  for (uint8_t code : classes)
    for (const ProtectedUsbClass& entry : kProtectedUsbClasses)
      if (entry.code == code) names.Append(std::string(entry.name));
  base::Value::Dict details;
  details.Set(kProtectedUsbClassesKey, std::move(names));
  UsbClassesHandler handler = usb_classes_handler_;
  // An answer that is no list of names protects what would be protected
  // anyway: an empty list would open every protected class.
  std::optional<std::vector<uint8_t>> answer = handler.Run(details);
  return answer ? std::move(*answer) : classes;
}

void PermissionManager::HandleBluetoothPairing(base::Value::Dict details,
                                               PairingCallback callback) const {
  // With nobody to ask, the pairing is answered as not confirmed straight away, so the caller is
  // not left waiting. Otherwise the callback passes to the handler, which may run it later.
  if (!pairing_handler_) {
    base::Value::Dict answer;
    answer.Set(kPairingConfirmedKey, false);
    std::move(callback).Run(std::move(answer));
    return;
  }
  PairingHandler handler = pairing_handler_;
  handler.Run(details, std::move(callback));
}

}  // namespace brivanel
