// Pieces of the document engine shared by its source files: the embedded
// script and its code cache, and the sub-resource loads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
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
    // The server began the closing handshake (after every message before
    // its close frame); `closed` follows.
    std::function<void()> closing;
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

// A load's body: read from its pipe straight into memory that script's
// ArrayBuffer then takes over, so a large body is not copied on its way.
class LoadBody {
 public:
  LoadBody() = default;
  LoadBody(LoadBody&& other) noexcept;
  LoadBody& operator=(LoadBody&& other) noexcept;
  LoadBody(const LoadBody&) = delete;
  LoadBody& operator=(const LoadBody&) = delete;
  ~LoadBody();

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return data_ ? std::string_view(data_, size_) : std::string_view(); }
  std::string str() const { return std::string(view()); }
  void clear();
  void Append(std::string_view bytes);
  // At least `bytes` of room at the end (false: out of memory), and that
  // room, to read into, then commit what was read.
  bool Reserve(size_t bytes);
  std::span<uint8_t> Room() {
    return {reinterpret_cast<uint8_t*>(data_) + size_, capacity_ - size_};
  }
  void Commit(size_t bytes) { size_ += bytes; }
  // The bytes as memory of the caller's, to release with std::free (null
  // when empty); the body is empty after.
  void* Release();

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// One finished sub-resource load.
struct LoadResult {
  // 0, or the network error that ended the load.
  int error = 0;
  int status = 0;
  std::string status_text;
  std::vector<std::pair<std::string, std::string>> headers;
  LoadBody body;
  // Why a cross-origin check refused the load (error -2), for the console.
  std::string cors_error_reason;
};

// What script hears of a finished load: {error} (the network error's
// short text), or {status, statusText, headers: [[name, value]...], body:
// Uint8Array}. The body's memory goes to the array: `result.body` is empty
// after.
v8::Local<v8::Object> LoadResultToObject(v8::Local<v8::Context> context, LoadResult& result);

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
// The same, the body handed on as it comes instead of kept: `head` with the
// response (its body empty), `data` with each piece read, then `done`
// (its body empty). Each runs from the load's own tasks; destroying the
// handle from any of them is safe and stops the rest.
std::unique_ptr<PendingLoad> StartStreamingLoad(net::URLLoaderFactory* factory,
                                                LoadRequest request,
                                                std::function<void(LoadResult&)> head,
                                                std::function<void(std::string_view)> data,
                                                std::function<void(LoadResult)> done);

}  // namespace platform::content::engine_internal
