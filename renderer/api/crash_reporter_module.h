// The renderer's crash-reporter module: script adds, removes and lists the
// extra parameters its process's crash reports carry, through the same
// native functions as the browser's module (common/api/crash_parameters.h).
#pragma once

#include <v8-forward.h>

namespace brivanel {

void InitRendererCrashReporterModule(v8::Local<v8::Object> exports, v8::Local<v8::Value> module,
                                     v8::Local<v8::Context> context, void* priv);
// Adds the module to Node.js's linked modules (renderer processes, before
// Node.js initialises).
void RegisterRendererCrashReporterModule();

}  // namespace brivanel
