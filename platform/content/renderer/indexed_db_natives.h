// The natives the page engine's IndexedDB calls (`idb*` on its native
// object), over a IndexedDBHost's IndexedDB methods: a document's own
// host, or a dedicated worker's road to its page's. What the script passes
// is checked here as any page input is; the browser checks it again.
#pragma once

#include <v8.h>

namespace platform::content {

class IndexedDBHost;

// `host` points at the host the natives use while the context lives (the
// pointer it holds may become null: the natives then answer nothing).
bool AddIndexedDBNatives(v8::Isolate* isolate, v8::Local<v8::Context> context,
                         v8::Local<v8::Object> native, IndexedDBHost* const* host);

}  // namespace platform::content
