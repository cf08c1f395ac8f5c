// Passing script values between two worlds (contexts) of one isolate, so
// that no object of one world is ever handed to script of another:
// primitives pass as they are; functions become proxy functions that call
// back into their own world (a proxy passed back yields its target);
// promises become new promises settled from the source; errors become
// errors of their kind with their message and stack, as structured clone
// makes them (what a call throws too); arrays and plain objects are copied member
// by member as own data properties (cycles and shared references kept);
// objects of the page's document engine (DOM nodes, events, blobs, the
// interface constructors) are reached through one membrane proxy per object
// per world; anything else goes through structured clone.
//
// Everything here runs on the isolate's thread, from script calls or the
// renderer's script callbacks.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <v8.h>

namespace brivanel {

// The destination values made during one top-level pass, by source object,
// so shared references and cycles come out shared. Entries compare by
// object identity; nothing outlives the pass.
class WorldBridgeObjectCache {
 public:
  explicit WorldBridgeObjectCache(v8::Isolate* isolate) : isolate_(isolate) {}
  WorldBridgeObjectCache(const WorldBridgeObjectCache&) = delete;
  WorldBridgeObjectCache& operator=(const WorldBridgeObjectCache&) = delete;

  v8::MaybeLocal<v8::Value> GetCachedProxiedObject(v8::Local<v8::Value> object) const;
  void CacheProxiedObject(v8::Local<v8::Value> object, v8::Local<v8::Value> made);

 private:
  struct Entry {
    v8::Global<v8::Object> key;
    v8::Global<v8::Value> value;
  };
  v8::Isolate* isolate_;
  // Buckets by identity hash; collisions are told apart by identity.
  std::unordered_map<int, std::vector<Entry>> buckets_;
};

// Which context raises a pass's own errors (the depth limit, a value that
// cannot be cloned).
enum class BridgeErrorSide { kSource, kDestination };

// Passes `value` of `source` into `destination`. `parent` is the object the
// value was read from (the source global at the top of a pass); a function
// value's proxy calls it with that as `this`. With `dynamic_properties`,
// accessors of plain objects become accessors calling back into the
// source; without, they are read once. Empty on failure, with an exception
// pending in the error side's context.
v8::MaybeLocal<v8::Value> BridgeValueToContext(v8::Local<v8::Context> source,
                                               v8::Local<v8::Context> destination,
                                               v8::Local<v8::Value> value,
                                               v8::Local<v8::Value> parent,
                                               WorldBridgeObjectCache* cache,
                                               bool dynamic_properties, int32_t recursion_depth,
                                               BridgeErrorSide error_side);

// The copy of a plain object (what BridgeValueToContext does for one).
v8::MaybeLocal<v8::Object> CopyObjectAcrossContexts(v8::Local<v8::Context> source,
                                                    v8::Local<v8::Context> destination,
                                                    v8::Local<v8::Object> value,
                                                    WorldBridgeObjectCache* cache,
                                                    bool dynamic_properties,
                                                    int32_t recursion_depth,
                                                    BridgeErrorSide error_side);

// Private values of the bridge's own objects, by key text (the same text is
// the same private property in every context of the isolate).
v8::MaybeLocal<v8::Value> GetBridgePrivateValue(v8::Local<v8::Context> context,
                                                v8::Local<v8::Object> object,
                                                std::string_view key);
void SetBridgePrivateValue(v8::Local<v8::Context> context, v8::Local<v8::Object> object,
                           std::string_view key, v8::Local<v8::Value> value);

// The membrane: `world`'s proxy of `object`, an object of the document
// engine of `page` (IsEngineObject). One proxy per object per world, kept
// as long as either is alive, so identity and instanceof hold in `world`.
v8::Local<v8::Value> GetMembraneProxy(v8::Local<v8::Context> page, v8::Local<v8::Context> world,
                                      v8::Local<v8::Object> object);

// The engine object behind `value` when it is a membrane proxy (of any
// world); empty for anything else.
v8::MaybeLocal<v8::Object> GetMembraneTarget(v8::Local<v8::Context> context,
                                             v8::Local<v8::Value> value);

// Gives `world`, an isolated world of the frame whose main world is `page`,
// the page's `document` and the engine's interface constructors as membrane
// proxies on its global object (writable, configurable, not enumerable).
// Page script that runs later changes nothing of what they resolve to.
void InstallWorldMembraneGlobals(v8::Local<v8::Context> page, v8::Local<v8::Context> world);

}  // namespace brivanel
