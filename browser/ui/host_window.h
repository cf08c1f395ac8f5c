// The platform-neutral native window. For now it is what the binding layer
// needs of it: a platform object that carries the id of the script object
// that owns it. The windows subsystem fills it in.
#pragma once

#include "platform/base/supports_user_data.h"

namespace brivanel {

class HostWindow : public platform::base::SupportsUserData {
 public:
  HostWindow() = default;
  ~HostWindow() override = default;
};

}  // namespace brivanel
