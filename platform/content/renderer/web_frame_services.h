// What a frame's document offers the runtime beyond what page script can
// do itself: style sheets injected from outside the page, text committed as
// an input method would, frames found by name or by the element owning
// them, the document's content security policy as it bears on evaluating
// strings, the process's memory cache and its spell checker.
//
// Everything works on the frame's committed document in its main-world
// context; a frame with no document (before the first commit, an error
// page) changes nothing and finds nothing. Renderer main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <v8.h>

#include "platform/content/resource_usage.h"

namespace platform::content {

class RenderFrame;
class WebLocalFrame;

enum class StyleSheetOrigin : int32_t { kAuthor = 0, kUser = 1 };

// A sheet injected into the frame's document, adopted by it so that
// computed styles read it; user sheets cascade before the author ones. The
// key is the document's own choice, unique in the process. Empty when the
// frame has no document or the source cannot be used.
std::string InsertStyleSheet(RenderFrame* frame, std::string_view source, StyleSheetOrigin origin);
// Removes the injected sheet of that key among the sheets of `origin`; an
// unknown key does nothing.
void RemoveInjectedStyleSheet(RenderFrame* frame, std::string_view key, StyleSheetOrigin origin);

// Commits `text` into the focused text field at its selection, caret after
// it, with the input event an input method's commit fires. Nothing when no
// text field has the focus.
void CommitText(RenderFrame* frame, std::string_view text);

// The frame a link target of that name reaches from `from`: "" and "_self"
// `from` itself, "_parent" its parent (itself for a main frame), "_top" its
// top frame, any other name the first frame so named among `from`'s
// descendants, then in the whole tree. Null when none.
WebLocalFrame* FindFrameByName(WebLocalFrame* from, std::string_view name);
// The child frame owned by the first element of the frame's document that
// `selector` matches; null when none matches, the selector is invalid or
// the element owns no frame of this process.
WebLocalFrame* FrameOfFirstMatch(RenderFrame* frame, std::string_view selector);

// Whether the policies (each the text of one policy header or meta
// element) allow evaluating strings: a policy whose script sources (its
// default sources when it names none) lack 'unsafe-eval', or that requires
// trusted types, forbids it.
bool PoliciesAllowEval(const std::vector<std::string>& policies);
// Whether the policies allow compiling WebAssembly: a policy whose script
// sources (its default sources when it names none) hold neither
// 'unsafe-eval' nor 'wasm-unsafe-eval' forbids it.
bool PoliciesAllowWasm(const std::vector<std::string>& policies);
// The policies the frame's document declares in its meta elements.
std::vector<std::string> DocumentPolicies(RenderFrame* frame);
// Whether the main world may evaluate strings now: no policy forbids it,
// neither as its document started nor now.
bool MainWorldAllowsEval(RenderFrame* frame);
// Enforces the document's policy on its main world: a document whose meta
// policies forbid evaluation gets a context that refuses eval, Function
// and string timers. The frame does this at document start, after the
// parse has placed the head's meta elements.
void EnforceDocumentPolicy(RenderFrame* frame);
// Makes `frame` enforce its documents' policies (an observer it owns).
void AttachDocumentPolicyEnforcer(RenderFrame* frame);
// Whether the page forbids compiling code from strings, or WebAssembly, in
// `context`: only in the main world of a document whose meta policies
// forbid it, as the document's enforcer recorded them at its start (before
// any of the page's scripts could hide its meta elements). Isolated worlds,
// a document before its start and contexts of no frame it leaves to
// whoever else decides there.
bool PageForbidsCodeGenerationFromStrings(v8::Local<v8::Context> context);
bool PageForbidsWasmCodeGeneration(v8::Local<v8::Context> context);

// The process's memory cache: what the documents' loads keep, per type.
enum class CachedResourceType { kImage, kStyleSheet, kScript, kXslStyleSheet, kFont, kOther };
ResourceUsage GetMemoryCacheStatistics();
void RecordCachedResource(CachedResourceType type, uint64_t size, uint64_t decoded_size);
// Empties the cache, then tells the isolate that memory is critically low
// (a full collection).
void ClearMemoryCache(v8::Isolate* isolate);

}  // namespace platform::content
