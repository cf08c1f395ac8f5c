// The renderer's crash-keys module: script adds, removes and lists the
// extra parameters its process's crash reports carry. It keeps nothing of
// its own; the process's crash-key store (common/crash_keys.h) holds the
// keys and applies its limits (long names refused with a warning, values
// cut).
#pragma once

#include <v8-forward.h>

namespace brivanel {

void InitCrashKeysModule(v8::Local<v8::Object> exports, v8::Local<v8::Value> module,
                         v8::Local<v8::Context> context, void* priv);
// Adds the module to Node.js's linked modules (renderer processes, before
// Node.js initialises).
void RegisterCrashKeysModule();

}  // namespace brivanel
