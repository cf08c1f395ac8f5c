// How the engine asks a browser context whether a page may use a guarded
// feature: the context's permission-controller delegate. The engine calls it
// for a page's requests (notifications, geolocation, the locks) and its
// status queries; the embedder answers, synchronously for checks and through
// a completion for requests. Also here: the few engine records the answers
// act on (the render processes allowed MIDI system-exclusive messages, the
// location-services switch) and the fenced-frame test. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/callback.h"
#include "platform/content/permission_type.h"

namespace platform::content {

class RenderFrameHost;

// What a page asks for in one request.
struct PermissionRequestDescription {
  std::vector<PermissionType> permissions;
  bool user_gesture = false;
  // The origin asking, serialised; empty: the frame's own.
  std::string requesting_origin;
  bool embedded_permission_element_initiated = false;
};

// A status with where it came from (always the delegate's own answer here).
struct PermissionResult {
  PermissionStatus status = PermissionStatus::kDenied;
  int32_t source = 0;
};

class PermissionControllerDelegate {
 public:
  using StatusesCallback = base::OnceCallback<void(const std::vector<PermissionStatus>&)>;
  using StatusChangeCallback = base::RepeatingCallback<void(PermissionStatus)>;

  virtual ~PermissionControllerDelegate() = default;

  // One status per kind, in the order asked.
  virtual void RequestPermissionsForFrame(RenderFrameHost* frame,
                                          const PermissionRequestDescription& request,
                                          StatusesCallback callback) = 0;
  virtual PermissionStatus CheckPermissionForFrame(PermissionType kind,
                                                   RenderFrameHost* frame) = 0;
  virtual PermissionResult GetPermissionResultForOrigin(PermissionType kind,
                                                        const std::string& requesting_origin,
                                                        const std::string& embedding_origin) = 0;
  virtual PermissionStatus GetPermissionStatus(PermissionType kind, const std::string& origin) = 0;
  virtual PermissionStatus GetPermissionStatusForEmbeddedRequester(PermissionType kind,
                                                                   RenderFrameHost* frame,
                                                                   const std::string& origin) = 0;
  // 0 is no subscription.
  virtual uint64_t SubscribeToPermissionStatusChange(PermissionType kind, RenderFrameHost* frame,
                                                     const std::string& origin,
                                                     StatusChangeCallback callback) = 0;
};

// There are no fenced frames here: no frame is nested in one.
bool IsNestedWithinFencedFrame(const RenderFrameHost* frame);

// The render processes allowed to send MIDI system-exclusive messages.
class ChildProcessSecurityPolicy {
 public:
  static ChildProcessSecurityPolicy* GetInstance();
  void GrantSendMidiSysExMessage(int process_id);
  bool CanSendMidiSysExMessage(int process_id) const;
  // Lets the process request documents of `origin` (serialised) that it
  // could not otherwise (a DevTools page of an extension in the inspected
  // page's renderer).
  void GrantRequestOrigin(int process_id, const std::string& origin);
  bool CanRequestOrigin(int process_id, const std::string& origin) const;
  void RemoveForTesting();

 private:
  std::vector<int> midi_sysex_processes_;
  std::vector<std::pair<int, std::string>> request_origins_;
};

// The switch that lets location services run. Nothing provides a position
// here; the switch only counts how often it was thrown.
class GeolocationControl {
 public:
  static GeolocationControl* GetInstance();
  void UserDidOptIntoLocationServices() { ++opt_ins_; }
  int opt_ins() const { return opt_ins_; }

 private:
  int opt_ins_ = 0;
};

}  // namespace platform::content
