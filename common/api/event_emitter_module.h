// The event-emitter module: the built-in initialisation script calls its one
// function once with the emitter prototype that every event-emitting object
// inherits from (see GetEventEmitterTemplate).
#pragma once

#include <v8-forward.h>

namespace brivanel {

// Adds the module to Node.js's linked modules. Must run before Node.js
// initialises; script reaches it with process._linkedBinding(name).
void RegisterEventEmitterModule();

// Sets the prototype-storing function on `exports`. The function may be
// called once in the life of the process; a second call raises the one-time
// error and stores nothing.
void InitializeEventEmitterModule(v8::Local<v8::Object> exports, v8::Local<v8::Value> module,
                                  v8::Local<v8::Context> context, void* priv);

// Replaces the stored prototype (an empty handle only clears it).
void StoreEventEmitterPrototype(v8::Isolate* isolate, v8::Local<v8::Object> prototype);
// The stored prototype. Asking before one was stored stops the process.
v8::Local<v8::Object> GetEventEmitterPrototype(v8::Isolate* isolate);

}  // namespace brivanel
