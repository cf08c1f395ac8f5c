// Pieces of the document engine shared by its source files: the embedded
// script and its code cache, and the sub-resource loads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <v8.h>

#include "platform/content/renderer/document_engine.h"

namespace platform::net {
class URLLoaderFactory;
}

namespace platform::content::engine_internal {

// A page WebSocket's connection, without script: the engine turns its
// callbacks into the page's events. Messages arrive whole, in order; the
// end is reported once (unclean ends are 1006 without a reason, the
// handshake's failures among them).
class PageWebSocket {
 public:
  struct Callbacks {
    std::function<void(std::string protocol, std::string extensions)> open;
    std::function<void(bool binary, std::string data)> message;
    std::function<void(bool clean, uint16_t code, std::string reason)> closed;
  };
  // Asks `host` for the connection; nothing is reported before this
  // returns.
  static std::unique_ptr<PageWebSocket> Connect(DocumentHost* host, const base::Url& url,
                                                std::vector<std::string> protocols,
                                                Callbacks callbacks);
  virtual ~PageWebSocket() = default;
  // False (and nothing sent) for a message over the size limit or before
  // the connection is open.
  virtual bool Send(bool binary, std::string data) = 0;
  // `code` 0: a close frame without code or reason.
  virtual void Close(uint16_t code, std::string reason) = 0;
};

// The bundled engine script (UTF-8) and the V8 code cache made for it when
// the binary was built (empty when the build made none).
std::string_view EngineScript();
std::string_view EngineCodeCache();
// The bundled web globals of a dedicated worker; completes with an object
// whose install(native) defines them.
std::string_view WorkerScopeScript();

// For benchmarks: whether new engines use the code cache (they do unless
// told otherwise), and whether V8 turned down the cache the last engine
// offered it (a V8 or flag mismatch).
void SetEngineCodeCacheEnabled(bool enabled);
bool LastEngineCodeCacheRejected();

// One finished sub-resource load.
struct LoadResult {
  // 0, or the network error that ended the load.
  int error = 0;
  int status = 0;
  std::string status_text;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Why a cross-origin check refused the load (error -2), for the console.
  std::string cors_error_reason;
};

// What script hears of a finished load: {error} (the network error's
// short text), or {status, statusText, headers: [[name, value]...], body:
// Uint8Array}.
v8::Local<v8::Object> LoadResultToObject(v8::Local<v8::Context> context, const LoadResult& result);

struct LoadRequest {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool has_body = false;
  // The Fetch standard's mode and credentials mode ("cors", "no-cors",
  // "same-origin"; "omit", "same-origin", "include"); empty: no-cors with
  // credentials, as a document's own sub-resources go.
  std::string mode;
  std::string credentials;
  // The origin the request speaks for; empty: the frame's own (the browser
  // holds every request of the frame to that origin anyway).
  std::string initiator;
};

// Starts a load on `factory` (null: it fails at once, from a posted task).
// `done` runs once, from a task of the current sequence, unless the
// returned handle is destroyed first, which cancels the load.
class PendingLoad {
 public:
  virtual ~PendingLoad() = default;
};
std::unique_ptr<PendingLoad> StartLoad(net::URLLoaderFactory* factory, LoadRequest request,
                                       std::function<void(LoadResult)> done);

}  // namespace platform::content::engine_internal
