// Calls from native code into methods of script objects. Every such call
// goes through Node.js's callback machinery, so that the application's
// asynchronous context, its next-tick queue and its uncaught-exception
// handlers behave as for any other callback: a method that throws is
// reported to `process`'s uncaught-exception listeners, never swallowed.
#pragma once

#include <string_view>
#include <vector>

#include <v8-forward.h>

namespace brivanel {

// Calls `target[method](...args)` as a Node.js callback. Returns what the
// method returned; the script value false when the method threw, or when the
// target's context has no Node.js environment (nothing is called then).
v8::Local<v8::Value> CallObjectMethod(v8::Isolate* isolate, v8::Local<v8::Object> target,
                                      const char* method, std::vector<v8::Local<v8::Value>> args);

// The same without arguments; empty when no value came back.
v8::Local<v8::Value> CallObjectMethodNoArgs(v8::Isolate* isolate, v8::Local<v8::Object> target,
                                            const char* method);

// Calls `function(...args)` as a Node.js callback in the function's
// creation context, with that context's global object as receiver. Returns
// what it returned; empty when it threw (reported as above) or its context
// has no Node.js environment (nothing is called then).
v8::Local<v8::Value> CallFunction(v8::Isolate* isolate, v8::Local<v8::Function> function,
                                  std::vector<v8::Local<v8::Value>> args);

// Whether `emitter.listenerCount(event)` is at least 1. Asked of the
// emitter directly: it runs no listener, so it needs none of a callback's
// microtask and tick processing (native code asks it for every event it
// might build). False when the emitter has no such method or it threw.
bool HasScriptListeners(v8::Isolate* isolate, v8::Local<v8::Object> emitter,
                        std::string_view event);

}  // namespace brivanel
