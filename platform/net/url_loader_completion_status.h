// How a load ended, sent once to the loader's client as the last message.
#pragma once

#include <string>
#include <vector>

#include <cstdint>

#include "platform/base/time.h"

namespace platform::net {

struct URLLoaderCompletionStatus {
  URLLoaderCompletionStatus() = default;
  // A status that carries only a network error code (0 or negative).
  explicit URLLoaderCompletionStatus(int error) : error_code(error) {}

  // 0 on success, else a negative network error code (net_errors.h).
  int error_code = 0;
  // A finer code of the subsystem that failed; 0 when none.
  int extended_error_code = 0;
  bool exists_in_cache = false;
  base::TimeTicks completion_time;
  // Bytes received in all (headers included), bytes of the body as
  // transferred, and bytes of the body after decoding.
  int64_t encoded_data_length = 0;
  int64_t encoded_body_length = 0;
  int64_t decoded_body_length = 0;
  // A load a cross-origin check refused (-2): why, for the page's console.
  std::string cors_error_reason;
  // A load that failed the server-certificate checks: the server's chain
  // (DER, leaf first), so that the browser can show it to the application.
  std::vector<std::string> ssl_certificate_chain;
};

}  // namespace platform::net
