// What an application protocol handler is told of a page's request.
#pragma once

#include <memory>
#include <string>

#include "platform/base/values.h"
#include "platform/net/resource_request_body.h"

namespace brivanel {

struct ProtocolRequest {
  std::string url;
  std::string method;
  std::string referrer;
  // Header name -> value.
  platform::base::Value::Dict headers;
  // Absent for a request without a body.
  std::shared_ptr<platform::net::ResourceRequestBody> body;
};

}  // namespace brivanel
