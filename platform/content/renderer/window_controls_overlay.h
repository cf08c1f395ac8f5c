// navigator.windowControlsOverlay of a page context: whether the window
// shows its caption buttons over the page (a window whose title bar is
// hidden, with the overlay on), the title-bar area beside them, and a
// geometrychange event each time that area changes.
//
// The object is made in the page's own context from a template built once
// per isolate; its listeners run as the natives' other callbacks do (an
// entry into script, an uncaught exception to the document). The area
// comes from the browser, through the frame.
#pragma once

#include <memory>
#include <vector>

#include <v8.h>

#include "platform/base/weak_ptr.h"
#include "platform/content/renderer/page_natives.h"
#include "platform/content/renderer/script_listener_list.h"

namespace platform::content {

class PortHost;

class WindowControlsOverlay {
 public:
  // Defines `windowControlsOverlay` on the navigator of `host`'s context,
  // answering `area`. Null, with nothing defined, when the context has no
  // navigator object (yet).
  static std::unique_ptr<WindowControlsOverlay> Install(PortHost* host, const TitlebarArea& area);

  // The object's methods do nothing (and answer nothing) from here on.
  ~WindowControlsOverlay();
  WindowControlsOverlay(const WindowControlsOverlay&) = delete;
  WindowControlsOverlay& operator=(const WindowControlsOverlay&) = delete;

  // A new area: when it differs from the one the page has, the listeners
  // and the handler hear geometrychange, in the order they were added.
  void SetArea(const TitlebarArea& area);
  const TitlebarArea& area() const { return area_; }

 private:
  WindowControlsOverlay(PortHost* host, const TitlebarArea& area);
  static WindowControlsOverlay* FromValue(v8::Local<v8::Value> value);
  // A rectangle of the area: a DOMRect of the document when it has the
  // constructor, else a plain object with the same members.
  v8::Local<v8::Value> MakeRect();

  static void GetVisible(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void GetTitlebarAreaRect(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void AddListener(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void RemoveListener(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void GetHandler(const v8::FunctionCallbackInfo<v8::Value>& info);
  static void SetHandler(const v8::FunctionCallbackInfo<v8::Value>& info);

  PortHost* const host_;
  TitlebarArea area_;
  v8::Global<v8::Object> wrapper_;
  // The document's DOMRect as the engine installed it, before the page's
  // scripts ran.
  v8::Global<v8::Function> rect_constructor_;
  ScriptListenerList listeners_;
  base::WeakPtrFactory<WindowControlsOverlay> weak_factory_{this};
};

}  // namespace platform::content
