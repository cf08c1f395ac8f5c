// A main frame's response that an embedder's handler page shows instead
// of the engine: the response as it came, its body, and the load behind
// the body (kept alive until the body is read).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/url.h"
#include "platform/content/download/download_item.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/http_response_headers.h"

namespace platform::content {

struct MimeHandlerResponse {
  base::Url url;
  std::string mime_type;
  std::shared_ptr<net::HttpResponseHeaders> headers;
  int64_t content_length = -1;
  ipc::DataPipeConsumerHandle body;
  // Null when the load had already completed (the body holds it all).
  std::unique_ptr<DownloadItem::ResponseSource> source;
  // The page that shows it.
  base::Url handler_url;
};

}  // namespace platform::content
