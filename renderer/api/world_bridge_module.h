// The world bridge module of renderer processes: script of a frame
// publishes a value into the main world or another isolated world, replaces
// a value or an accessor at a key path of the main world's global, and asks
// whether it runs in the main world. Every value crosses through the world
// bridge (renderer/world_bridge.h).
//
// Renderer main thread.
#pragma once

#include <cstdint>

#include <v8.h>

namespace platform::content {
class RenderFrame;
}

namespace brivanel {

// The worlds of the frame that owns a context. The default finds the frame
// through the render thread and knows its main world only; the renderer's
// isolated worlds install a resolver that makes a world's context on first
// use.
class BridgeWorldResolver {
 public:
  virtual ~BridgeWorldResolver() = default;
  // The main world's context of the frame of `context`; empty when the
  // context belongs to no frame.
  virtual v8::MaybeLocal<v8::Context> MainWorldContext(v8::Local<v8::Context> context) = 0;
  // The frame's context of `world_id` (0: the main world).
  virtual v8::MaybeLocal<v8::Context> WorldContext(v8::Local<v8::Context> context,
                                                   int32_t world_id) = 0;
};

// Null restores the default. The resolver is not owned.
void SetBridgeWorldResolver(BridgeWorldResolver* resolver);

// Sets the module's four functions on `exports`.
void InitializeWorldBridgeModule(v8::Local<v8::Object> exports, v8::Local<v8::Context> context);

// Freezes `object` and every object below it (own enumerable keys, symbols
// included), each object once per call whatever the paths to it; typed
// arrays stay writable. False when a freeze was refused.
bool DeepFreezeObject(v8::Local<v8::Object> object, v8::Local<v8::Context> context);

// Gives `frame`'s isolated worlds the page's document and DOM constructors
// through the membrane: when a world's context is made after the
// document's engine installed them, or, for a world made earlier, once the
// document element exists. The observer goes with the frame.
void AddWorldMembraneObserver(platform::content::RenderFrame* frame);

// Registers the module with the linked-module table.
void RegisterWorldBridgeModule();

}  // namespace brivanel
