// What the page engine answers when V8 asks the embedder about a context
// of this renderer: whether it may compile code from strings or
// WebAssembly (the document's meta policies, for its main world), what a
// dynamic import() loads and what import.meta holds (the document's module
// map). The renderer's isolate has these as its callbacks from the start
// (InstallPageIsolateCallbacks); an embedder that sets callbacks of its own
// on the isolate (Node.js, for its contexts) asks the page's side through
// the same functions first.
//
// Renderer main thread.
#pragma once

#include <string_view>

#include <v8.h>

namespace platform::content {

// Code from strings: V8 asks only where a context was closed to it. A
// frame's context opens again unless its page forbids it there; any other
// context stays closed.
v8::ModifyCodeGenerationFromStringsResult PageModifyCodeGenerationFromStrings(
    v8::Local<v8::Context> context, v8::Local<v8::Value> source, bool is_code_like);
// WebAssembly: allowed unless the page forbids it in that context.
bool PageAllowWasmCodeGeneration(v8::Local<v8::Context> context, v8::Local<v8::String> source);
// import(): through the module map of the document whose main world
// `context` is; elsewhere (an isolated world, a context of no document) a
// promise rejected with a TypeError (kImportUnavailableError).
v8::MaybeLocal<v8::Promise> PageImportModuleDynamically(v8::Local<v8::Context> context,
                                                       v8::Local<v8::Data> host_options,
                                                       v8::Local<v8::Value> resource_name,
                                                       v8::Local<v8::String> specifier,
                                                       v8::Local<v8::FixedArray> assertions);
// import.meta of a document's module: its url. Nothing for another module.
void PageInitializeImportMeta(v8::Local<v8::Context> context, v8::Local<v8::Module> module,
                              v8::Local<v8::Object> meta);

// A promise of `context` rejected with a TypeError of `message`: what an
// import() gets where nothing can load its module.
v8::MaybeLocal<v8::Promise> RejectedImport(v8::Local<v8::Context> context,
                                           std::string_view message);

// Sets the four as `isolate`'s callbacks.
void InstallPageIsolateCallbacks(v8::Isolate* isolate);

}  // namespace platform::content
