// The document engine's interfaces as they stood when the engine installed
// them, before any page script ran: every constructor the engine put on the
// window and its prototype, each with its own property descriptors and the
// object that followed it on its prototype chain, and the window's own
// members.
//
// Other worlds reach the page's DOM through this record, so a page that
// patches a prototype, replaces a method or adds expandos changes nothing
// another world sees. The record lives on the context (under a private key)
// and goes with it.
//
// Renderer main thread.
#pragma once

#include <v8.h>

namespace platform::content {

// Takes the record of `context`, whose engine has just installed its
// globals. Only the first call for a context records anything.
void SnapshotEngineInterfaces(v8::Local<v8::Context> context);

// The record's entry of `object`: an array [descriptors, parent], where
// descriptors is a map of own key to a null-prototype descriptor object
// (value or get/set) and parent the recorded next object of the chain (or
// null). Empty when `object` is no recorded constructor or prototype, or
// `context` has no record.
v8::MaybeLocal<v8::Array> EngineInterfaceEntry(v8::Local<v8::Context> context,
                                               v8::Local<v8::Object> object);

// The recorded constructors of `context`, by their global names: an array
// of [name, constructor] pairs (empty without a record).
v8::Local<v8::Array> EngineInterfaceConstructors(v8::Local<v8::Context> context);

// The document the engine installed as the window's, recorded with the
// interfaces (empty without a record).
v8::MaybeLocal<v8::Object> EngineDocument(v8::Local<v8::Context> context);

// Whether `value` is an object of the engine of `context`: the window, a
// recorded constructor or prototype, or an object whose prototype chain (as
// it is now) reaches a recorded prototype. Proxies never are.
bool IsEngineObject(v8::Local<v8::Context> context, v8::Local<v8::Value> value);

}  // namespace platform::content
