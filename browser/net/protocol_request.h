// What an application protocol handler is told of a page's request.
#pragma once

#include <string>

#include "platform/base/values.h"

namespace brivanel {

struct ProtocolRequest {
  std::string url;
  std::string method;
  std::string referrer;
  // Header name -> value.
  platform::base::Value::Dict headers;
};

}  // namespace brivanel
