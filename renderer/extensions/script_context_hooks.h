// Where the renderer's extension layer hears of script contexts made for
// extensions outside its own frames' worlds: a content-script world made
// for an extension in a frame gets the extension API of that extension
// (the API object, its events and messaging) through this call. Renderer
// main thread.
#pragma once

#include <string>

#include <v8.h>

namespace platform::content {
class RenderFrame;
}

namespace brivanel {

// What kind of script context an extension's script runs in; decides which
// parts of the API it gets.
enum class ExtensionContextType : int {
  // An ordinary web page's world: no extension API.
  kWebPage = 0,
  // A page of the extension's own origin in its own renderer (a tab, a
  // popup, its options page).
  kExtensionPage = 1,
  // The extension's hidden background page.
  kBackgroundPage = 2,
  // The extension's version-3 background service worker.
  kServiceWorker = 3,
  // An isolated world running the extension's content scripts in a web
  // page: messaging, storage and the id, not the privileged functions.
  kContentScript = 4,
};

// Call once the content-script world's context exists, before the first
// content script of `extension_id` runs in it. `context` must be a
// context of `frame` whose world id is at or above
// kFirstExtensionWorldId; any other context is left as it is.
void DidCreateExtensionScriptContext(platform::content::RenderFrame* frame,
                                     v8::Local<v8::Context> context,
                                     const std::string& extension_id, ExtensionContextType type);

// Call as that context is about to go (its world's document goes):
// pending answers and open ports of the context are dropped.
void WillReleaseExtensionScriptContext(platform::content::RenderFrame* frame,
                                       v8::Local<v8::Context> context);

// The lowest world id the extension layer gives content-script worlds.
inline constexpr int kFirstExtensionWorldId = 1048576;

}  // namespace brivanel
