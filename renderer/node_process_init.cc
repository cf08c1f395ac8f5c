/*
 * Serialises the process-wide Node.js start across threads.
 */
#include "renderer/node_process_init.h"

#include <mutex>

#include <v8.h>

#include "common/node/node_embedder.h"

namespace brivanel {

bool InitializeNodeOnce(NodeEmbedder* embedder, v8::Local<v8::Context> context) {
  static std::mutex mutex;
  // Held through Initialize, so a racing caller blocks until the start finishes, then gets false.
  std::lock_guard<std::mutex> lock(mutex);
  if (IsNodeInitialized()) return false;
  embedder->Initialize(context);
  return true;
}

}  // namespace brivanel
