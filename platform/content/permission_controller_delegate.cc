/*
 * Holds per-process grants in two plain lists that start empty: the Grant methods add to them and
 * the Can methods search them from front to back.
 */
#include "platform/content/permission_controller_delegate.h"

#include <algorithm>

namespace platform::content {

bool IsNestedWithinFencedFrame(const RenderFrameHost*) { return false; }

ChildProcessSecurityPolicy* ChildProcessSecurityPolicy::GetInstance() {
  // Made on the first call and never deleted, so no destructor runs at exit under a late caller.
  static ChildProcessSecurityPolicy* policy = new ChildProcessSecurityPolicy();
  return policy;
}

void ChildProcessSecurityPolicy::GrantSendMidiSysExMessage(int process_id) {
  if (!CanSendMidiSysExMessage(process_id)) midi_sysex_processes_.push_back(process_id);
}

bool ChildProcessSecurityPolicy::CanSendMidiSysExMessage(int process_id) const {
  return std::find(midi_sysex_processes_.begin(), midi_sysex_processes_.end(), process_id) !=
         midi_sysex_processes_.end();
}

void ChildProcessSecurityPolicy::GrantRequestOrigin(int process_id, const std::string& origin) {
  // Checking first keeps a repeated grant from adding a second pair.
  if (!CanRequestOrigin(process_id, origin)) request_origins_.emplace_back(process_id, origin);
}

bool ChildProcessSecurityPolicy::CanRequestOrigin(int process_id, const std::string& origin) const {
  // Origins compare as exact text, so a trailing slash makes a different one; a grant to process 7
  // gives process 8 nothing.
  for (const auto& [id, granted] : request_origins_)
    if (id == process_id && granted == origin) return true;
  return false;
}

void ChildProcessSecurityPolicy::RemoveForTesting() {
  midi_sysex_processes_.clear();
  request_origins_.clear();
}

GeolocationControl* GeolocationControl::GetInstance() {
  static GeolocationControl* control = new GeolocationControl();
  return control;
}

}  // namespace platform::content
