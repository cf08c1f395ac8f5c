// Makes the V8 code cache of the document engine's script at build time,
// with the V8 flags a renderer runs with, so that every frame's context
// starts from compiled code instead of parsing the bundle again.
//
//   engine_code_cache SCRIPT OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <libplatform/libplatform.h>
#include <v8.h>

#include "platform/content/renderer/document_engine_names.h"

// Compiles the given script in a throwaway isolate and writes V8's serialized bytecode for it to
// the output path. The renderer flags go in first, then platform, V8, isolate and context are
// brought up in that order and torn down in reverse. Usage errors return 2; read, compile and
// write failures return 1.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " SCRIPT OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A failed open sets failbit without eofbit and is caught here; an empty file passes and
  // compiles as an empty script.
  if (!in.good() && !in.eof()) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  // Flags must be set before V8 initializes, and V8 rejects a cache made under different flags.
  std::string flags(platform::content::kRendererV8Flags);
  v8::V8::SetFlagsFromString(flags.data(), flags.size());
  std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
  v8::V8::InitializePlatform(platform.get());
  v8::V8::Initialize();
  std::unique_ptr<v8::ArrayBuffer::Allocator> allocator(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
  v8::Isolate::CreateParams params;
  params.array_buffer_allocator = allocator.get();
  v8::Isolate* isolate = v8::Isolate::New(params);
  // Kept outside the block so a failed compile still reaches the teardown, after the scopes have
  // closed.
  int status = 0;
  {
    v8::Isolate::Scope isolate_scope(isolate);
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = v8::Context::New(isolate);
    v8::Context::Scope context_scope(context);
    v8::Local<v8::String> name =
        v8::String::NewFromUtf8(isolate, platform::content::kEngineScriptName.data(),
                                v8::NewStringType::kNormal,
                                static_cast<int>(platform::content::kEngineScriptName.size()))
            .ToLocalChecked();
    v8::ScriptOrigin origin(isolate, name);
    v8::ScriptCompiler::Source source(
        v8::String::NewFromUtf8(isolate, script.data(), v8::NewStringType::kNormal,
                                static_cast<int>(script.size()))
            .ToLocalChecked(),
        origin);
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::UnboundScript> unbound;
    // An unbound script belongs to no context, so its cache serves any of them. Eager compilation
    // puts functions in the cache that V8 would otherwise compile on first call.
    if (!v8::ScriptCompiler::CompileUnboundScript(isolate, &source, v8::ScriptCompiler::kEagerCompile)
             .ToLocal(&unbound)) {
      v8::String::Utf8Value error(isolate, try_catch.Exception());
      std::cerr << "the engine script does not compile: " << (*error ? *error : "?") << "\n";
      status = 1;
    } else {
      std::unique_ptr<v8::ScriptCompiler::CachedData> cache(v8::ScriptCompiler::CreateCodeCache(unbound));
      std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(cache->data), cache->length);
      if (!out.good()) {
        std::cerr << "cannot write " << argv[2] << "\n";
        status = 1;
      }
    }
  }
  // The isolate must go before V8, and V8 before its platform.
  isolate->Dispose();
  v8::V8::Dispose();
  v8::V8::DisposePlatform();
  return status;
}
