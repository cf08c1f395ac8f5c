// The frame object of the web-frame module: what a frame's scripts (above
// all its preload) reach of the frame that only the renderer can reach --
// zoom as the browser keeps it, the page's renderer preferences, the spell
// checker, page-scale limits, text input, injected style sheets, the main
// world's evaluation policy, the memory cache and the frame tree.
//
// The object only observes its frame: once the frame is gone, every member
// bound to the frame raises the frame-gone error naming itself, while the
// process-wide ones (routing-id lookups, the cache) keep working. Every
// access that hands out a frame object makes a new one; nothing is cached.
// Renderer main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <v8.h>

#include "common/bindings/bound_method.h"
#include "platform/binding/arguments.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/content/renderer/render_frame.h"

namespace brivanel {

class FrameBindings : public PlatformWrappable<FrameBindings>,
                      public platform::content::RenderFrameObserver {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // A new frame object's wrapper for `frame` (null: one whose frame is gone
  // from the start); null for no frame when `null_for_none`.
  static v8::Local<v8::Value> Wrap(v8::Isolate* isolate, platform::content::RenderFrame* frame,
                                   bool null_for_none = true);
  // For a platform frame of this process, else null.
  static v8::Local<v8::Value> FromWebFrame(v8::Isolate* isolate,
                                           platform::content::WebLocalFrame* frame);

  explicit FrameBindings(platform::content::RenderFrame* frame);
  ~FrameBindings() override;

  const char* GetTypeName() override;

  // RenderFrameObserver.
  void OnDestruct() override {}

  // The script members.
  void SetFrameName(v8::Isolate* isolate, std::string name);
  void SetZoomLevel(v8::Isolate* isolate, double level);
  double GetZoomLevel(v8::Isolate* isolate);
  void SetZoomFactor(v8::Isolate* isolate, double factor);
  double GetZoomFactor(v8::Isolate* isolate);
  v8::Local<v8::Value> QueryPagePreference(v8::Isolate* isolate, std::string key);
  bool CheckWordSpelling(v8::Isolate* isolate, std::string word);
  std::vector<std::u16string> SuggestSpellings(v8::Isolate* isolate, std::string word);
  void SetPageScaleLimits(v8::Isolate* isolate, double minimum, double maximum);
  void TypeText(v8::Isolate* isolate, std::string text);
  void AddStyleSheet(platform::binding::ScriptArguments* args);
  void RemoveStyleSheet(v8::Isolate* isolate, std::u16string key);
  bool MainWorldAllowsEval(v8::Isolate* isolate);
  // Script in the frame's worlds and the set-up of isolated worlds (see
  // script_execution.h): the two runs answer a gone frame by rejecting,
  // the set-up by raising.
  void RunScriptInMainWorld(platform::binding::ScriptArguments* args);
  void RunScriptsInIsolatedWorld(platform::binding::ScriptArguments* args);
  void ConfigureIsolatedWorld(platform::binding::ScriptArguments* args);
  v8::Local<v8::Value> GetCacheStatistics(v8::Isolate* isolate);
  void ClearMemoryCache(v8::Isolate* isolate);
  // A page's own spell checker for this frame (and, for a main frame, the
  // frames below it in this renderer), replacing one installed before.
  void InstallSpellChecker(v8::Isolate* isolate, std::string language,
                           v8::Local<v8::Object> provider);
  v8::Local<v8::Value> ForRoutingId(v8::Isolate* isolate, int32_t routing_id);
  v8::Local<v8::Value> FrameOfSelectedElement(v8::Isolate* isolate, std::string selector);
  v8::Local<v8::Value> ChildFrameByName(v8::Isolate* isolate, std::string name);
  v8::Local<v8::Value> OpenerFrame(v8::Isolate* isolate);
  v8::Local<v8::Value> ParentFrame(v8::Isolate* isolate);
  v8::Local<v8::Value> TopFrame(v8::Isolate* isolate);
  v8::Local<v8::Value> FirstChildFrame(v8::Isolate* isolate);
  v8::Local<v8::Value> NextSiblingFrame(v8::Isolate* isolate);
  int32_t RoutingIdOfFrame(v8::Isolate* isolate);

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  // The frame, or null with the frame-gone error naming `member` raised.
  platform::content::RenderFrame* GetRenderFrameOrThrow(v8::Isolate* isolate,
                                                        std::string_view member);
};

// The frame-gone error's text for `member`.
std::string FrameGoneMessage(std::string_view member);

// The web-frame module's initializer: a frame object for the frame of the
// exports object's creation context, as exports' mainFrame.
void InitFrameBindingsModule(v8::Local<v8::Object> exports, v8::Local<v8::Value> module,
                             v8::Local<v8::Context> context, void* priv);
// Adds the module to Node.js's linked modules (renderer processes, before
// Node.js initialises).
void RegisterFrameBindingsModule();

// The file-path module's initializer: getPathForFile(value) on exports, the
// path behind a page's file ("" for a blob, and for files: pages here make
// them from memory only), a TypeError for any other value.
void InitFilePathUtilsModule(v8::Local<v8::Object> exports, v8::Local<v8::Value> module,
                             v8::Local<v8::Context> context, void* priv);
void RegisterFilePathUtilsModule();

// (object, function): runs the function, with a null receiver, in the
// context that made the object, when that context is a frame's; while it
// runs, the custom element names kept for the runtime's own elements may be
// defined there. A frame object's member and the guest-page element's
// main-world helper alike.
void RunWithGuestElementNames(const v8::FunctionCallbackInfo<v8::Value>& info);
// Keeps those names from pages (renderer processes, at start).
void AddReservedElementNames();

// The frame's utility connection to the browser, for the frame objects'
// zoom calls (an observer the frame owns).
void AddFrameUtilityClient(platform::content::RenderFrame* frame);

}  // namespace brivanel
