// Pieces of the document engine shared by its source files: the embedded
// script and its code cache, the sub-resource loads, and the page globals a
// context gets when nothing installed them before the engine.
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

// The bundled engine script (UTF-8) and the V8 code cache made for it when
// the binary was built (empty when the build made none).
std::string_view EngineScript();
std::string_view EngineCodeCache();

// One finished sub-resource load.
struct LoadResult {
  // 0, or the network error that ended the load.
  int error = 0;
  int status = 0;
  std::string status_text;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct LoadRequest {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool has_body = false;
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

// Timers, immediates, queueMicrotask, performance, console and atob/btoa
// for a context that has none: each global is defined only when it is
// missing. Console lines go to `console`.
class FallbackNatives {
 public:
  virtual ~FallbackNatives() = default;
  // Cancels every pending callback; nothing runs afterwards.
  virtual void Shutdown() = 0;
};
using ConsoleSink = std::function<void(ConsoleLevel, const std::string&, int32_t, const std::string&)>;
// `entry` runs a callback of the natives as an entry into script: it
// catches and reports what it throws and ends with a microtask checkpoint.
using EntryRunner = std::function<void(v8::Local<v8::Function>, int, v8::Local<v8::Value>*)>;
std::unique_ptr<FallbackNatives> InstallFallbackNatives(v8::Isolate* isolate,
                                                        v8::Local<v8::Context> context,
                                                        ConsoleSink console, EntryRunner entry);

// The line and source (URL) of the innermost frame of script on the stack;
// 0 and "" when there is none.
std::pair<int32_t, std::string> CurrentScriptPosition(v8::Isolate* isolate);

}  // namespace platform::content::engine_internal
