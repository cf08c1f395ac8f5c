// The head of a response, as a URL loader sends it to its client before
// the body.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/time.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/ip_endpoint.h"

namespace platform::net {

struct URLResponseHead {
  // When the loader started the request and when the response began.
  base::TimeTicks request_start;
  base::TimeTicks response_start;
  base::Time request_time;
  base::Time response_time;
  // Absent or shared with whoever built it.
  std::shared_ptr<HttpResponseHeaders> headers;
  // Lower-case MIME type and charset ("text/html", "utf-8"); empty when
  // not known.
  std::string mime_type;
  std::string charset;
  // Whether the MIME type was sniffed from the body.
  bool did_mime_sniff = false;
  // Bytes of the body as the client will receive it; -1 when not known.
  int64_t content_length = -1;
  // Bytes received from the network so far (headers included) and bytes of
  // the body as transferred (before decoding); -1 when not known.
  int64_t encoded_data_length = -1;
  int64_t encoded_body_length = -1;
  bool was_fetched_via_cache = false;
  // Where the response came from, for network responses.
  IPEndPoint remote_endpoint;
};

}  // namespace platform::net
