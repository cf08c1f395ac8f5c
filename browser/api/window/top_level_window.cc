/*
 * Joins a native window to its script object and carries traffic both ways: script calls go down
 * to the native window, and its notices come back as script events. New builds the object, binds
 * it through InitWith and applies the remaining options. Lookups go from an id to a wrapper in a
 * process-wide map, then unwrap the native pointer, so clearing that pointer on closing makes them
 * fail. A closed window is destroyed from a posted task, and its native half is deleted in a later
 * one. The isolate's disposal takes a separate path that drops the script handles first.
 */
#include "browser/api/window/top_level_window.h"

#include <cstring>
#include <utility>

#include <node_buffer.h>
#include <v8.h>

#include "browser/api/window/top_level_window_names.h"
#include "browser/api/view/view.h"
#include "browser/ui/host_window_views.h"
#include "common/api/script_image.h"
#include "platform/win/shim.h"
#include "common/bindings/call_script.h"
#include "common/bindings/color_util.h"
#include "common/bindings/desktop_converter.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/parent_window.h"
#include "common/bindings/script_scopes.h"
#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"

namespace brivanel {
namespace {

// Every live window by id. Made at the first binding, never freed: windows
// may go during static destruction.
WeakObjectMap* g_all_windows = nullptr;

// InitWith calls this when it registers a window. Lookups and teardown test the pointer directly
// instead, so asking for a window before the first binding, or destroying an unbound one, makes no
// map.
WeakObjectMap& AllWindows() {
  if (!g_all_windows) g_all_windows = new WeakObjectMap();
  return *g_all_windows;
}

// The result is borrowed: the window object owns it and gives it up for deletion in its
// destructor, so a caller should not keep it past the current call.
HostWindow* NativeWindowOf(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  // The class is checked before the pointer is used: a destroyed window,
  // an object of another class or a foreign object with internal fields
  // gives nothing.
  TopLevelWindow* window = UnwrapNativeObject<TopLevelWindow>(isolate, value);
  return window ? window->host_window() : nullptr;
}

// The window edges' script texts are kept in another order than the
// native resize edges.
WindowEdge ToWindowEdge(ResizeEdge edge) {
  // Each edge is matched by name, because a plain cast between the two enums would carry over the
  // number and report a different edge.
  switch (edge) {
    case ResizeEdge::kTopLeft:
      return WindowEdge::kTopLeft;
    case ResizeEdge::kTopRight:
      return WindowEdge::kTopRight;
    case ResizeEdge::kBottomRight:
      return WindowEdge::kBottomRight;
    case ResizeEdge::kBottomLeft:
      return WindowEdge::kBottomLeft;
    case ResizeEdge::kTop:
      return WindowEdge::kTop;
    case ResizeEdge::kRight:
      return WindowEdge::kRight;
    case ResizeEdge::kBottom:
      return WindowEdge::kBottom;
    case ResizeEdge::kLeft:
      return WindowEdge::kLeft;
  }
  // Any other value gets the text of no known edge.
  return static_cast<WindowEdge>(-1);
}

// An 8-byte buffer holding `value` in the machine's byte order; null when
// none can be made.
v8::Local<v8::Value> EightByteBuffer(v8::Isolate* isolate, uint64_t value) {
  char bytes[sizeof(value)];
  // On a little-endian machine the value 0x0201 becomes the bytes 01 02 00 00 00 00 00 00.
  // Buffer::Copy then copies them to its own storage, so the stack array may go when this returns.
  std::memcpy(bytes, &value, sizeof(value));
  v8::Local<v8::Object> buffer;
  if (!node::Buffer::Copy(isolate, bytes, sizeof(bytes)).ToLocal(&buffer)) return v8::Null(isolate);
  return buffer;
}

// Takes ownership. On a thread without a current task runner nothing is posted, and the window is
// deleted when the parameter goes out of scope.
void DeleteHostWindowSoon(std::unique_ptr<HostWindow> window) {
  if (!window) return;
  // After the current task: the native window may be on the stack.
  if (platform::base::SequencedTaskRunner::HasCurrentDefault())
    platform::base::SequencedTaskRunner::GetCurrentDefault()->DeleteSoon(FROM_HERE,
                                                                          std::move(window));
}

}  // namespace

const platform::binding::WrapperInfo TopLevelWindow::kWrapperInfo{
    kTopLevelWindowClassName.data(), &ScriptObjectBase::kWrapperInfo};

// ---- Construction and binding -------------------------------------------------------

TopLevelWindow::TopLevelWindow(v8::Isolate* isolate, const ScriptDictionary& options) {
  // The id has to be set before InitWith, which puts it on the native window and uses it as the
  // key in the maps.
  set_id(TakeNextTopLevelWindowId());

  TopLevelWindow* parent = nullptr;
  v8::Local<v8::Value> parent_value;
  if (options.Get(kParentOption, &parent_value)) {
    // A closed window no longer holds its native object: no parent.
    parent = UnwrapNativeObject<TopLevelWindow>(isolate, parent_value);
    // Holds the parent's wrapper, not its native pointer, so each later use unwraps it again and
    // notices a parent that has closed meanwhile. A value that is no live window leaves the
    // reference empty.
    if (parent) parent_.Reset(isolate, parent_value.As<v8::Object>());
  }

  // An offscreen page is never shown in a frame: the caller's options say
  // so before the native window reads them.
  ScriptDictionary web_preferences;
  // Stays false when the preferences or the option are missing, and the frame option is then left
  // as the caller gave it.
  bool offscreen = false;
  if (options.Get(kWebPreferencesOption, &web_preferences) &&
      web_preferences.Get(kOffscreenOption, &offscreen) && offscreen)
    options.Set(kFrameOption, false);

  host_window_ = HostWindow::Create(options, parent ? parent->host_window() : nullptr);
  // Observing starts before the content view and the icon are set. The wrapper is not bound yet,
  // so an event raised in this stretch has no script object to go to.
  host_window_->AddObserver(this);

  // If no view can be made the window goes on without one, and GetContentView gives null.
  View::Created content = View::Create(isolate);
  if (content.view) {
    content_view_.Reset(isolate, content.wrapper);
    host_window_->SetContentView(content.view->view());
  }

  v8::Local<v8::Value> icon;
  // A bad icon is logged rather than raised, so it does not stop the window from being made.
  if (options.Get(kIconOption, &icon)) SetIconImpl(isolate, icon, IconMode::kWarn);
}

// Reads no options, so the content view and parent references start empty and their getters give
// null.
TopLevelWindow::TopLevelWindow(int32_t id) : host_window_(std::make_unique<HostWindow>()) {
  set_id(id);
  host_window_->AddObserver(this);
}

TopLevelWindow::~TopLevelWindow() {
  // Closing at once tells this object (still observing) that the window
  // closed: the closed event is emitted from here.
  if (!host_window_->IsClosed()) host_window_->CloseImmediately();
  // Tasks posted by EmitEventSoon may still be queued. Their weak pointers turn null here, so they
  // do nothing when they run.
  weak_factory_.InvalidateWeakPtrs();
  // The native window outlives this object until its posted deletion, so it must stop holding a
  // pointer to this observer before it is handed over. After the next line host_window_ is null
  // and must not be used.
  host_window_->RemoveObserver(this);
  DeleteHostWindowSoon(std::move(host_window_));

  self_.Reset();
  message_hooks_.clear();
  content_view_.Reset();
  menu_.Reset();
  parent_.Reset();
  if (g_all_windows) g_all_windows->Remove(id());
  // The pointer is null when the window was never bound or when ReleaseScriptHandles has run. In
  // the second case the isolate's data may be gone by now.
  if (isolate_data_) isolate_data_->RemoveDisposeObserver(&dispose_guard_);
}

// Runs from the dispose guard while the isolate still exists. It empties every script handle, so
// the destructor, which may run after the disposal, finds nothing left to release in a dead
// isolate. The guard was registered only with non-null isolate data, so that pointer needs no test
// here.
void TopLevelWindow::ReleaseScriptHandles() {
  isolate_data_->RemoveDisposeObserver(&dispose_guard_);
  isolate_data_ = nullptr;
  // No notice reaches script any more: the closing that follows the
  // disposal runs without this object.
  weak_factory_.InvalidateWeakPtrs();
  host_window_->RemoveObserver(this);
  if (g_all_windows) g_all_windows->Remove(id());
  // Must come before parent_ is reset below, since the parent is found through that handle.
  RemoveFromParentChildWindows();
  child_windows_.Clear();
  message_hooks_.clear();
  content_view_.Reset();
  menu_.Reset();
  parent_.Reset();
  self_.Reset();
}

// Makes the window reachable under one id in several places. A window with id 5 whose parent has
// id 2 is entered as 5 in the global map and as 5 in window 2's child map, and
// RemoveFromParentChildWindows later takes it out by the same key. A parent that closed since
// construction no longer unwraps, and no child entry is made.
void TopLevelWindow::InitWith(v8::Isolate* isolate, v8::Local<v8::Object> wrapper) {
  AttachIdTo(host_window_.get());
  AllWindows().Set(isolate, id(), wrapper);
  ScriptObjectBase::InitWith(isolate, wrapper);
  if (!parent_.IsEmpty()) {
    if (auto* parent = UnwrapNativeObject<TopLevelWindow>(isolate, parent_.Get(isolate)))
      parent->child_windows().Set(isolate, id(), wrapper);
  }
  // The wrapper lives as long as the native window does.
  self_.Reset(isolate, wrapper);
  isolate_data_ = platform::binding::PerIsolateData::From(isolate);
  if (isolate_data_) isolate_data_->AddDisposeObserver(&dispose_guard_);
}

// The order matters: the constructor makes the native window, binding gives it a wrapper, and only
// then are the other options applied, so that notices they cause have an object to be emitted on.
// The application menu comes last.
TopLevelWindow* TopLevelWindow::New(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  ScriptDictionary options = ScriptDictionary::CreateEmpty(isolate);
  // Anything but an object is no options and is left unread.
  if (v8::Local<v8::Value> first = args->PeekNext(); !first.IsEmpty() && first->IsObject()) {
    v8::Local<v8::Value> taken;
    args->TakeNext(&taken);
    options = ScriptDictionary(isolate, taken.As<v8::Object>());
  }
  auto* window = new TopLevelWindow(isolate, options);
  window->InitWithArgs(args);
  window->host_window()->InitFromOptions(options);
  window->ApplyApplicationMenu(isolate);
  return window;
}

// ---- Lookups ----------------------------------------------------------------------------

TopLevelWindow* TopLevelWindow::FindObjectById(v8::Isolate* isolate, int32_t id) {
  // Two steps can fail separately: the id may have no entry, or the wrapper may have lost its
  // native pointer because the window closed. Both give null.
  if (!g_all_windows) return nullptr;
  v8::Local<v8::Object> wrapper;
  if (!g_all_windows->Get(isolate, id).ToLocal(&wrapper)) return nullptr;
  return UnwrapNativeObject<TopLevelWindow>(isolate, wrapper);
}

TopLevelWindow* TopLevelWindow::FromId(int32_t id) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  if (!isolate) return nullptr;
  // Native callers may have no handle scope open. The result is a plain pointer, so no local
  // handle has to outlive this scope.
  v8::HandleScope scope(isolate);
  return FindObjectById(isolate, id);
}

std::vector<v8::Local<v8::Object>> TopLevelWindow::GetAll(v8::Isolate* isolate) {
  if (!g_all_windows) return {};
  return g_all_windows->Values(isolate);
}

v8::Local<v8::Value> TopLevelWindow::GetObjectForHostWindow(v8::Isolate* isolate,
                                                            HostWindow* window) {
  // An id of 0 stands for a native window that carries none, and it skips the map lookup.
  int32_t id = IdFromPlatformObject(window);
  TopLevelWindow* owner = id ? FindObjectById(isolate, id) : nullptr;
  v8::Local<v8::Object> wrapper;
  if (owner && owner->GetWrapper(isolate).ToLocal(&wrapper)) return wrapper;
  return v8::Null(isolate);
}

// ---- Members of the object itself -----------------------------------------------------

void TopLevelWindow::SetContentView(View* view) {
  // An object not yet bound has no isolate of its own, so the current one is used. The view must
  // not be null.
  v8::Isolate* isolate = this->isolate() ? this->isolate() : IsolateHost::CurrentIsolate();
  v8::Local<v8::Object> wrapper;
  if (!view->GetWrapper(isolate).ToLocal(&wrapper)) return;
  // Replacing the handle lets go of the previous view's wrapper. Script reference and native view
  // change together; if the wrapper is missing, both stay as they were.
  content_view_.Reset(isolate, wrapper);
  host_window_->SetContentView(view->view());
}

v8::Local<v8::Value> TopLevelWindow::GetContentView(v8::Isolate* isolate) const {
  if (content_view_.IsEmpty()) return v8::Null(isolate);
  return content_view_.Get(isolate);
}

void TopLevelWindow::Focus() { host_window_->Focus(true); }

void TopLevelWindow::Blur() { host_window_->Focus(false); }

void TopLevelWindow::SetBackgroundColor(const std::string& color) {
  host_window_->SetBackgroundColor(ParseColorString(color));
}

// A value that is not a string, such as null, stores an empty text and so replaces whatever was
// stored before.
void TopLevelWindow::SetVibrancy(v8::Local<v8::Value> value) {
  std::string text;
  if (!value.IsEmpty() && value->IsString())
    platform::binding::ConvertFromV8(IsolateHost::CurrentIsolate(), value, &text);
  host_window_->SetStoredText(std::move(text));
}

void TopLevelWindow::CloseImmediately() {
  if (!host_window_->IsClosed()) host_window_->CloseImmediately();
}

void TopLevelWindow::SetIconImpl(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                 IconMode mode) {
  // When the conversion fails the window keeps its present icons; the mode decides between an
  // exception and a log entry.
  ScriptImage::Created image;
  if (!ScriptImage::FromScriptValue(isolate, value, &image,
                                    mode == IconMode::kRaise ? kImageErrorThrow
                                                             : kImageErrorWarn))
    return;
  // A plain native window (tests) has no views side and takes no icons.
  HostWindowViews* views = HostWindowViews::FromWidget(host_window_->GetWidget());
  if (!views) return;
  // The system metrics give the small and big icon widths, commonly 16 and 32 pixels at 100%
  // scaling, so each icon is requested at the size it is shown in.
  views->SetIcon(image.image->GetHIcon(platform::win::GetSystemMetrics(platform::win::SM_CXSMICON)),
                 image.image->GetHIcon(platform::win::GetSystemMetrics(platform::win::SM_CXICON)));
}

v8::Local<v8::Value> TopLevelWindow::GetParentWindow(v8::Isolate* isolate) const {
  // Gives the stored wrapper without unwrapping it, so this does not tell whether the parent is
  // still open.
  if (parent_.IsEmpty()) return v8::Null(isolate);
  return parent_.Get(isolate);
}

// Any level other than 0 counts, whichever level was chosen.
bool TopLevelWindow::IsAlwaysOnTop() const { return host_window_->GetZOrderLevel() != 0; }

bool TopLevelWindow::IsWindowMessageHooked(uint32_t message) const {
  return message_hooks_.count(message) != 0;
}

void TopLevelWindow::RemoveFromParentChildWindows() {
  // Without an isolate the parent handle cannot be read. The handle scope is needed because this
  // also runs from native notices and from the isolate's disposal.
  if (parent_.IsEmpty() || !isolate()) return;
  v8::HandleScope scope(isolate());
  if (auto* parent = UnwrapNativeObject<TopLevelWindow>(isolate(), parent_.Get(isolate())))
    parent->child_windows().Remove(id());
}

// ---- Events ---------------------------------------------------------------------------

template <typename... Args>
bool TopLevelWindow::EmitNow(std::string_view name, Args&&... args) {
  // Enters the wrapper's context, since notices can arrive with no script running. Observers with
  // a veto read true as prevented, so failing to enter lets the native action go on.
  WrapperContextScope scope(*this);
  if (!scope.entered()) return false;
  return Emit(name, std::forward<Args>(args)...);
}

void TopLevelWindow::EmitEventSoon(std::string_view name) {
  // The name is copied into a string because the view's characters may be gone when the task runs.
  // The thread must have a current default task runner.
  platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, platform::base::BindOnce(
                     [](platform::base::WeakPtr<TopLevelWindow> window, std::string name) {
                       if (window) window->EmitNow(name);
                     },
                     weak_factory_.GetWeakPtr(), std::string(name)));
}

void TopLevelWindow::OnWindowWillClose(bool* prevent_default) {
  // The flag is only ever raised, not set to false, so a veto it already holds survives. The other
  // vetoable notices do the same.
  if (EmitNow(kWindowCloseEvent)) *prevent_default = true;
}

// The window leaves the id map and loses its native pointer before the closed event, so a listener
// that looks it up by id no longer finds it. The event still gets out because emitting goes
// through the wrapper, which the self reference holds.
void TopLevelWindow::OnWindowClosed() {
  // Deferred events posted before now are dropped.
  weak_factory_.InvalidateWeakPtrs();
  if (g_all_windows) g_all_windows->Remove(id());
  host_window_->RemoveObserver(this);
  // From now on every member raises the destroyed-object error; the self
  // reference keeps the wrapper until the posted destruction.
  if (v8::Isolate* isolate = this->isolate()) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Object> wrapper;
    if (GetWrapper(isolate).ToLocal(&wrapper))
      wrapper->SetAlignedPointerInInternalField(platform::binding::kWrapperNativePointer,
                                                nullptr);
  }
  {
    // A listener may let the object go (it cannot: members raise), but the
    // emit's own guard keeps it until the emit returns in any case.
    EmitNow(kWindowClosedEvent);
  }
  RemoveFromParentChildWindows();
  // The native window is still calling this method, so destruction waits for a later task.
  if (platform::base::SequencedTaskRunner::HasCurrentDefault())
    platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(FROM_HERE,
                                                                       MakeDestroyClosure());
}

void TopLevelWindow::OnWindowEndSession() { EmitNow(kWindowSessionEndEvent); }
// Blur and focus are posted while the neighbouring notices are emitted at once. If a window blurs
// and then hides within one task, script hears of the hide first, and of the blur only if the
// window has not closed by then.
void TopLevelWindow::OnWindowBlur() { EmitEventSoon(kWindowBlurEvent); }
void TopLevelWindow::OnWindowFocus() { EmitEventSoon(kWindowFocusEvent); }
void TopLevelWindow::OnWindowShow() { EmitNow(kWindowShowEvent); }
void TopLevelWindow::OnWindowHide() { EmitNow(kWindowHideEvent); }
void TopLevelWindow::OnWindowMaximize() { EmitNow(kWindowMaximizeEvent); }
void TopLevelWindow::OnWindowUnmaximize() { EmitNow(kWindowUnmaximizeEvent); }
void TopLevelWindow::OnWindowMinimize() { EmitNow(kWindowMinimizeEvent); }
void TopLevelWindow::OnWindowRestore() { EmitNow(kWindowRestoreEvent); }

void TopLevelWindow::OnWindowWillResize(const platform::ui::Rect& new_bounds, ResizeEdge edge,
                                        bool* prevent_default) {
  // The context is entered here rather than through EmitNow because the details object has to be
  // created inside it before the emit.
  WrapperContextScope scope(*this);
  if (!scope.entered()) return;
  v8::Isolate* isolate = scope.isolate();
  v8::Local<v8::Context> context = scope.context();
  v8::Local<v8::Object> details = v8::Object::New(isolate);
  // A failure to define the property returns with the flag untouched, so the resize goes ahead
  // without an event.
  if (details
          ->CreateDataProperty(context, platform::binding::StringToSymbol(isolate, kResizeEdgeKey),
                               TopLevelWindowEnumToV8(isolate, ToWindowEdge(edge)))
          .IsNothing())
    return;
  if (Emit(kWindowWillResizeEvent, new_bounds, v8::Local<v8::Value>(details)))
    *prevent_default = true;
}

void TopLevelWindow::OnWindowResize() { EmitNow(kWindowResizeEvent); }
void TopLevelWindow::OnWindowResized() { EmitNow(kWindowResizedEvent); }

void TopLevelWindow::OnWindowWillMove(const platform::ui::Rect& new_bounds,
                                      bool* prevent_default) {
  if (EmitNow(kWindowWillMoveEvent, new_bounds)) *prevent_default = true;
}

void TopLevelWindow::OnWindowMove() { EmitNow(kWindowMoveEvent); }
void TopLevelWindow::OnWindowMoved() { EmitNow(kWindowMovedEvent); }
void TopLevelWindow::OnWindowEnterFullScreen() { EmitNow(kWindowEnterFullScreenEvent); }
void TopLevelWindow::OnWindowLeaveFullScreen() { EmitNow(kWindowLeaveFullScreenEvent); }
void TopLevelWindow::OnWindowEnterHtmlFullScreen() { EmitNow(kEnterHtmlFullScreenEvent); }
void TopLevelWindow::OnWindowLeaveHtmlFullScreen() { EmitNow(kLeaveHtmlFullScreenEvent); }

void TopLevelWindow::OnWindowAlwaysOnTopChanged() {
  EmitNow(kWindowAlwaysOnTopChangedEvent, IsAlwaysOnTop());
}

void TopLevelWindow::OnWindowSystemContextMenu(int32_t x, int32_t y, bool* prevent_default) {
  if (EmitNow(kWindowSystemContextMenuEvent, platform::ui::Point(x, y))) *prevent_default = true;
}

void TopLevelWindow::OnWindowMessage(platform::win::UINT message, platform::win::WPARAM w_param,
                                     platform::win::LPARAM l_param) {
  // An unhooked message costs only this lookup.
  if (message_hooks_.empty()) return;
  auto it = message_hooks_.find(message);
  if (it == message_hooks_.end()) return;
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope scope(isolate);
  // Buffers are made in the window's context.
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  // Without a wrapper or its creation context the isolate's current context is used; if that is
  // empty too, the hook is not run for this message.
  if (!GetWrapper(isolate).ToLocal(&wrapper) || !wrapper->GetCreationContext().ToLocal(&context))
    context = isolate->GetCurrentContext();
  if (context.IsEmpty()) return;
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Value> first = EightByteBuffer(isolate, static_cast<uint64_t>(w_param));
  // The cast of a signed parameter keeps its bits: -1 arrives as eight bytes of FF, and script has
  // to read the buffer as signed to get -1 back.
  v8::Local<v8::Value> second = EightByteBuffer(isolate, static_cast<uint64_t>(l_param));
  // The hook may unhook itself: the copy stays alive for the call.
  MessageCallback callback = it->second;
  // The hook may change the map, so the iterator must not be used after this call.
  callback.Run(first, second);
}

void TopLevelWindow::OnExecuteAppCommand(const std::string& command_name) {
  EmitNow(kWindowAppCommandEvent, command_name);
}

// ---- Lookup for the converters ------------------------------------------------------------

void InstallTopLevelWindowLookup() {
  // The first function goes from a script value to the native window, the second from the native
  // window to its script object. Both give null for a closed window.
  SetParentWindowLookup({&NativeWindowOf, &TopLevelWindow::GetObjectForHostWindow});
}

}  // namespace brivanel
