/*
 * Holds two process-wide records, each created on first use and never destroyed, so no destructor
 * runs at exit while late callers may still hold the pointer.
 */
#include "platform/content/permission_controller_delegate.h"

#include <algorithm>

namespace platform::content {

bool IsNestedWithinFencedFrame(const RenderFrameHost*) { return false; }

ChildProcessSecurityPolicy* ChildProcessSecurityPolicy::GetInstance() {
  static ChildProcessSecurityPolicy* policy = new ChildProcessSecurityPolicy();
  return policy;
}

void ChildProcessSecurityPolicy::GrantSendMidiSysExMessage(int process_id) {
  // The lookup first keeps one entry per process id, so repeated grants do not lengthen the list.
  if (!CanSendMidiSysExMessage(process_id)) midi_sysex_processes_.push_back(process_id);
}

bool ChildProcessSecurityPolicy::CanSendMidiSysExMessage(int process_id) const {
  return std::find(midi_sysex_processes_.begin(), midi_sysex_processes_.end(), process_id) !=
         midi_sysex_processes_.end();
}

void ChildProcessSecurityPolicy::RemoveForTesting() { midi_sysex_processes_.clear(); }

GeolocationControl* GeolocationControl::GetInstance() {
  static GeolocationControl* control = new GeolocationControl();
  return control;
}

}  // namespace platform::content
