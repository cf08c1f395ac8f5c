// The session lookups the page object needs: the browser context of a
// partition text, from the one process-wide context map. The session's
// script object comes with the session module.
#pragma once

#include <string>

#include "platform/base/values.h"

namespace brivanel {

class SessionContext;

class Session {
 public:
  // A name with the persistent prefix is stored on disk, any other
  // non-empty name lives in memory, the empty name is the default session.
  static SessionContext* ForPartition(const std::string& partition,
                                      platform::base::Value::Dict options = {});
};

}  // namespace brivanel
