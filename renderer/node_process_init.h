// Node.js's per-process initialisation in a renderer, in one place for
// whichever needs Node.js first: a page's context on the main thread or a
// dedicated worker on its own thread. The first caller's embedder runs it;
// every later caller (on any thread) returns once it has happened.
#pragma once

#include <v8-forward.h>

namespace brivanel {

class NodeEmbedder;

// True when this call ran the initialisation.
bool InitializeNodeOnce(NodeEmbedder* embedder, v8::Local<v8::Context> context);

}  // namespace brivanel
