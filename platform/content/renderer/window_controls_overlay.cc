/*
 * Gives a page's navigator an object through which script reads the window's title-bar area and
 * hears of changes to it. Install makes that object from a template cached per isolate and ties it
 * to a native overlay, which its caller owns; script calls come back through static callbacks that
 * recover the overlay from the receiver. SetArea works the other way: it stores the new area,
 * builds one event object and dispatches it to the listeners script has added. The script object
 * may outlive the overlay, so the callbacks must cope with finding none.
 */
#include "platform/content/renderer/window_controls_overlay.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/binding/converter.h"
#include "platform/binding/wrapper_info.h"
#include "platform/content/renderer/message_port.h"
#include "platform/content/renderer/page_natives_names.h"

namespace platform::content {

namespace {

using binding::StringToSymbol;
using binding::StringToV8;

// Install, FromValue and the destructor must all pass this same object: a wrapper is stamped with
// it and later looked up by it.
binding::WrapperInfo kOverlayWrapperInfo{"WindowControlsOverlay"};

// The web's names.
constexpr std::string_view kClassName = "WindowControlsOverlay";
constexpr std::string_view kNavigatorKey = "navigator";
constexpr std::string_view kOverlayKey = "windowControlsOverlay";
constexpr std::string_view kGeometryChangeType = "geometrychange";
constexpr std::string_view kRectConstructor = "DOMRect";

// False covers both a thrown exception and a refused store, so callers need one test for either.
bool SetProperty(v8::Local<v8::Context> context, v8::Local<v8::Object> object, std::string_view key,
                 v8::Local<v8::Value> value) {
  return object->Set(context, StringToSymbol(context->GetIsolate(), key), value).FromMaybe(false);
}

// The callbacks are private statics of the class, which a function outside it cannot name, so
// Install passes them in. They count only on the first call for an isolate: later calls return the
// cached template and ignore their arguments.
v8::Local<v8::FunctionTemplate> OverlayTemplate(v8::Isolate* isolate,
                                                v8::FunctionCallback visible,
                                                v8::FunctionCallback rect, v8::FunctionCallback add,
                                                v8::FunctionCallback remove,
                                                v8::FunctionCallback get_handler,
                                                v8::FunctionCallback set_handler) {
  PageTemplateCache& cache = PageTemplateCache::For(isolate);
  const std::string key(kClassName);
  if (auto it = cache.functions.find(key); it != cache.functions.end())
    return it->second.Get(isolate);
  // A call from script throws. Install is unaffected, as InstanceTemplate()->NewInstance creates
  // the object without running this callback.
  v8::Local<v8::FunctionTemplate> templ = v8::FunctionTemplate::New(
      isolate, [](const v8::FunctionCallbackInfo<v8::Value>& info) {
        info.GetIsolate()->ThrowException(
            v8::Exception::TypeError(StringToV8(info.GetIsolate(), kIllegalConstructorError)));
      });
  templ->SetClassName(StringToSymbol(isolate, kClassName));
  // Room for what SetWrapperFields stores; without these fields an instance could not carry its
  // overlay pointer.
  templ->InstanceTemplate()->SetInternalFieldCount(binding::kNumberOfWrapperFields);
  // With this signature V8 itself throws a TypeError when a member is called on a receiver not
  // made from this template, before the callback runs.
  v8::Local<v8::Signature> signature = v8::Signature::New(isolate, templ);
  v8::Local<v8::ObjectTemplate> proto = templ->PrototypeTemplate();
  auto function = [&](v8::FunctionCallback callback, int length) {
    return v8::FunctionTemplate::New(isolate, callback, {}, signature, length,
                                     v8::ConstructorBehavior::kThrow);
  };
  // No setter is given, so an assignment to `visible` is ignored in sloppy code and throws in
  // strict code.
  proto->SetAccessorProperty(StringToSymbol(isolate, "visible"), function(visible, 0), {},
                             v8::DontEnum);
  proto->Set(StringToSymbol(isolate, "getTitlebarAreaRect"), function(rect, 0), v8::DontEnum);
  proto->Set(StringToSymbol(isolate, "addEventListener"), function(add, 2), v8::DontEnum);
  proto->Set(StringToSymbol(isolate, "removeEventListener"), function(remove, 2), v8::DontEnum);
  proto->SetAccessorProperty(StringToSymbol(isolate, "ongeometrychange"), function(get_handler, 0),
                             function(set_handler, 1), v8::DontEnum);
  cache.functions[key].Set(isolate, templ);
  return templ;
}

}  // namespace

WindowControlsOverlay::WindowControlsOverlay(PortHost* host, const TitlebarArea& area)
    : host_(host), area_(area) {}

WindowControlsOverlay::~WindowControlsOverlay() {
  if (wrapper_.IsEmpty()) return;
  v8::HandleScope scope(host_->isolate());
  // The navigator or page script can still hold the object. Clearing its pointer lets the
  // callbacks find null there instead of a destroyed overlay.
  binding::SetWrapperFields(wrapper_.Get(host_->isolate()), &kOverlayWrapperInfo, nullptr);
}

std::unique_ptr<WindowControlsOverlay> WindowControlsOverlay::Install(PortHost* host,
                                                                      const TitlebarArea& area) {
  if (host->is_shut_down()) return nullptr;
  v8::Isolate* isolate = host->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = host->GetContext();
  v8::Context::Scope context_scope(context);
  v8::MicrotasksScope microtasks(isolate, context->GetMicrotaskQueue(),
                                 v8::MicrotasksScope::kDoNotRunMicrotasks);
  // The lookups below can run into exceptions, which stop here rather than stay pending for the
  // caller. A failure becomes a null result or, for DOMRect, an empty rect_constructor_.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Object> global = context->Global();
  v8::Local<v8::Value> navigator;
  if (!global->Get(context, StringToSymbol(isolate, kNavigatorKey)).ToLocal(&navigator) ||
      !navigator->IsObject())
    return nullptr;
  v8::Local<v8::Object> wrapper;
  if (!OverlayTemplate(isolate, &GetVisible, &GetTitlebarAreaRect, &AddListener, &RemoveListener,
                       &GetHandler, &SetHandler)
           ->InstanceTemplate()
           ->NewInstance(context)
           .ToLocal(&wrapper))
    return nullptr;
  // Not a constructor a page could reach: there is no `new` for it, and
  // the object is the navigator's for the document's life.
  if (!navigator.As<v8::Object>()
           ->DefineOwnProperty(context, StringToSymbol(isolate, kOverlayKey), wrapper,
                               static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontDelete))
           .FromMaybe(false))
    return nullptr;
  // Made only once the property is in place, so no failure above leaves a wrapper pointing at a
  // destroyed overlay. A second Install on the same navigator ends above: the property can be
  // neither deleted nor redefined, so DefineOwnProperty yields false and the first overlay stays
  // in use.
  std::unique_ptr<WindowControlsOverlay> overlay(new WindowControlsOverlay(host, area));
  binding::SetWrapperFields(wrapper, &kOverlayWrapperInfo, overlay.get());
  overlay->wrapper_.Reset(isolate, wrapper);
  v8::Local<v8::Value> rect;
  // Kept from now on, so a page that later replaces `DOMRect` on its global does not change what
  // MakeRect constructs.
  if (global->Get(context, StringToSymbol(isolate, kRectConstructor)).ToLocal(&rect) &&
      rect->IsFunction())
    overlay->rect_constructor_.Reset(isolate, rect.As<v8::Function>());
  return overlay;
}

WindowControlsOverlay* WindowControlsOverlay::FromValue(v8::Local<v8::Value> value) {
  return static_cast<WindowControlsOverlay*>(binding::UnwrapObject(value, &kOverlayWrapperInfo));
}

// Each call makes a new object, so script that alters one rectangle changes neither area_ nor
// later answers. A context must be entered, since v8::Object::New creates in the current one.
v8::Local<v8::Value> WindowControlsOverlay::MakeRect() {
  v8::Isolate* isolate = host_->isolate();
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = host_->GetContext();
  if (!rect_constructor_.IsEmpty()) {
    v8::Local<v8::Value> args[] = {v8::Integer::New(isolate, area_.x),
                                   v8::Integer::New(isolate, area_.y),
                                   v8::Integer::New(isolate, area_.width),
                                   v8::Integer::New(isolate, area_.height)};
    // An exception from the constructor is swallowed here, and the plain object below is answered
    // instead.
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Object> rect;
    if (rect_constructor_.Get(isolate)->NewInstance(context, 4, args).ToLocal(&rect))
      return scope.Escape(rect);
    // Once execution is being terminated no fallback is built; the answer is null.
    if (isolate->IsExecutionTerminating()) return scope.Escape(v8::Null(isolate));
  }
  v8::Local<v8::Object> rect = v8::Object::New(isolate);
  // DOMRect works out its edges itself; here they are computed. An area with x 10, y 0, width 700
  // and height 32 gives top 0, right 710, bottom 32 and left 10.
  const struct {
    std::string_view key;
    int32_t value;
  } members[] = {{"x", area_.x},
                 {"y", area_.y},
                 {"width", area_.width},
                 {"height", area_.height},
                 {"top", area_.y},
                 {"right", area_.x + area_.width},
                 {"bottom", area_.y + area_.height},
                 {"left", area_.x}};
  for (const auto& member : members)
    SetProperty(context, rect, member.key, v8::Integer::New(isolate, member.value));
  return scope.Escape(rect);
}

void WindowControlsOverlay::SetArea(const TitlebarArea& area) {
  if (area == area_) return;
  // Stored before the checks below, so the getters answer the new area even when no event can be
  // sent, and a listener reading `visible` finds the state its event describes.
  area_ = area;
  if (host_->is_shut_down() || wrapper_.IsEmpty()) return;
  v8::Isolate* isolate = host_->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = host_->GetContext();
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> wrapper = wrapper_.Get(isolate);
  v8::Local<v8::Object> event = v8::Object::New(isolate);
  {
    // Building the event must not become a point where the page's queued promise jobs run. The
    // block closes before any listener is called.
    v8::MicrotasksScope microtasks(isolate, context->GetMicrotaskQueue(),
                                   v8::MicrotasksScope::kDoNotRunMicrotasks);
    // One failed store drops the whole event, so listeners do not receive a partly filled one.
    if (!SetProperty(context, event, "type", StringToV8(isolate, kGeometryChangeType)) ||
        !SetProperty(context, event, "titlebarAreaRect", MakeRect()) ||
        !SetProperty(context, event, "visible", v8::Boolean::New(isolate, area_.visible())) ||
        !SetProperty(context, event, "target", wrapper) ||
        !SetProperty(context, event, "currentTarget", wrapper))
      return;
  }
  // The page is told with what it set up by now. A listener may end the
  // document, and this object with it.
  base::WeakPtr<WindowControlsOverlay> alive = weak_factory_.GetWeakPtr();
  // The stop condition may be tested after a listener has destroyed this overlay, when host_ can
  // no longer be read; hence the local copy, with `alive` tested first.
  PortHost* host = host_;
  listeners_.Dispatch(host, wrapper, event, [&] { return !alive || host->is_shut_down(); });
}

// ---- Script members ----------------------------------------------------------------

void WindowControlsOverlay::GetVisible(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // With no overlay the return value is left unset, which script sees as undefined.
  if (WindowControlsOverlay* overlay = FromValue(info.This()))
    info.GetReturnValue().Set(overlay->area_.visible());
}

void WindowControlsOverlay::GetTitlebarAreaRect(const v8::FunctionCallbackInfo<v8::Value>& info) {
  if (WindowControlsOverlay* overlay = FromValue(info.This()))
    info.GetReturnValue().Set(overlay->MakeRect());
}

void WindowControlsOverlay::AddListener(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  WindowControlsOverlay* overlay = FromValue(info.This());
  // Unusable arguments are ignored without an exception, and so is a null listener.
  if (!overlay || info.Length() < 2 || !info[1]->IsObject()) return;
  // Only one event type exists here: adding a listener for "resize" does nothing.
  if (binding::V8ToString(isolate, info[0]) != kGeometryChangeType) return;
  bool once;
  if (!ScriptListenerList::ReadOnce(isolate, info[2], &once)) return;
  // Reading the options ran page script, which may have ended the document.
  overlay = FromValue(info.This());
  if (!overlay) return;
  overlay->listeners_.Add(isolate, info[1].As<v8::Object>(), once);
}

void WindowControlsOverlay::RemoveListener(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  WindowControlsOverlay* overlay = FromValue(info.This());
  // The same checks as in AddListener, so what that one ignored is ignored here too. A third
  // argument is not read.
  if (!overlay || info.Length() < 2 || !info[1]->IsObject()) return;
  if (binding::V8ToString(isolate, info[0]) != kGeometryChangeType) return;
  overlay->listeners_.Remove(isolate, info[1].As<v8::Object>());
}

void WindowControlsOverlay::GetHandler(const v8::FunctionCallbackInfo<v8::Value>& info) {
  WindowControlsOverlay* overlay = FromValue(info.This());
  // A handler attribute with nothing set reads as null in the web's convention, so null is
  // answered here, not undefined.
  if (!overlay) {
    info.GetReturnValue().SetNull();
    return;
  }
  info.GetReturnValue().Set(overlay->listeners_.GetHandler(info.GetIsolate()));
}

void WindowControlsOverlay::SetHandler(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Called without an argument, info[0] is undefined; the value goes on unchecked, and the list
  // decides what counts as a handler.
  if (WindowControlsOverlay* overlay = FromValue(info.This()))
    overlay->listeners_.SetHandler(info.GetIsolate(), info[0]);
}

}  // namespace platform::content
