// The window object's menu, parent-window, taskbar and message-hook
// members, and the members the native window accepts and ignores.
#include <node_buffer.h>
#include <v8.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/api/window/top_level_window.h"
#include "browser/api/menu.h"
#include "browser/api/window/top_level_window_method_names.h"
#include "browser/api/trailing_arguments.h"
#include "browser/ui/host_frame_view.h"
#include "browser/ui/host_window_views.h"
#include "browser/win/shell_properties.h"
#include "browser/win/taskbar_controller.h"
#include "common/bindings/call_script.h"
#include "common/bindings/desktop_converter.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_function.h"
#include "common/bindings/script_scopes.h"
#include "common/bindings/value_converter.h"
#include "platform/base/strings.h"
#include "platform/content/desktop_media_id.h"
#include "platform/ui/css_color.h"
#include "platform/ui/geometry.h"

namespace brivanel {
namespace {

using platform::binding::ConvertFromV8;

// The views window behind a native window; null for a window without a
// views side (a plain native window in tests).
HostWindowViews* ViewsWindowOf(HostWindow* window) {
  // A null window is tested first, so GetWidget() is not called through a null pointer. The
  // callers below check the result for null before they use the taskbar or the overlay.
  return window ? HostWindowViews::FromWidget(window->GetWidget()) : nullptr;
}

// One thumbnail-toolbar button: an object whose "icon" is an image; a
// click, tooltip or flags member of the wrong type is left empty.
bool V8ToThumbnailToolbarButton(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                ThumbnailToolbarButton* out) {
  ScriptDictionary dict;
  // IsObject() is checked first, so a string, a number or undefined is turned down before any
  // conversion to a dictionary is tried.
  if (!value->IsObject() || !ScriptValueToDictionary(isolate, value, &dict)) return false;
  // The icon is the one required member: without it the button is refused, and with it the whole
  // list that V8ToThumbnailToolbarButtonList is building.
  if (!dict.Get(kThumbnailButtonIconKey, &out->icon)) return false;
  v8::Local<v8::Value> click;
  // The member is fetched as a plain value and tested with IsFunction(), so a click of another
  // type leaves out->clicked alone and does not fail the button.
  if (dict.Get(kThumbnailButtonClickKey, &click) && click->IsFunction())
    ScriptFunctionToCallback(isolate, click, &out->clicked);
  std::string tooltip;
  if (dict.Get(kThumbnailButtonTooltipKey, &tooltip)) out->tooltip = std::move(tooltip);
  std::vector<std::string> flags;
  if (dict.Get(kThumbnailButtonFlagsKey, &flags)) out->flags = std::move(flags);
  return true;
}

// Converts all or nothing: buttons collect in a local vector that is moved to out after the last
// element has passed. If the third of four elements is bad, the result is false and out keeps what
// it held. An empty array succeeds and gives an empty list.
bool V8ToThumbnailToolbarButtonList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                    std::vector<ThumbnailToolbarButton>* out) {
  if (value.IsEmpty() || !value->IsArray()) return false;
  v8::Local<v8::Array> list = value.As<v8::Array>();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  std::vector<ThumbnailToolbarButton> buttons;
  // Length() is read again on each pass because fetching an element can run a script getter, and
  // that getter may shorten or grow the array.
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> element;
    ThumbnailToolbarButton button;
    // Get() comes back empty when a getter throws. A hole in the array normally reads as
    // undefined, which the button conversion then rejects as not being an object.
    if (!list->Get(context, i).ToLocal(&element) ||
        !V8ToThumbnailToolbarButton(isolate, element, &button))
      return false;
    buttons.push_back(std::move(button));
  }
  *out = std::move(buttons);
  return true;
}

// The comparison is exact, so a text that matches none of the four names, including one that
// differs just in letter case, falls through to the normal mode instead of failing.
int32_t ProgressModeFromText(const std::string& text) {
  if (text == kProgressModeNone) return TaskbarController::kProgressNone;
  if (text == kProgressModeIndeterminate) return TaskbarController::kProgressIndeterminate;
  if (text == kProgressModeError) return TaskbarController::kProgressError;
  if (text == kProgressModePaused) return TaskbarController::kProgressPaused;
  return TaskbarController::kProgressNormal;
}

// A hooked message runs the script function with the two parameter
// buffers; once the function is gone it does nothing.
void RunMessageHook(v8::Isolate* isolate, const SharedScriptFunction& function,
                    v8::Local<v8::Value> w_param, v8::Local<v8::Value> l_param) {
  IsolateLockScope lock(isolate);
  // This scope frees the handles made during the call. The two parameters are local handles
  // already, so they must live in a handle scope of the caller.
  v8::HandleScope handle_scope(isolate);
  if (!function.IsAlive()) return;
  v8::Local<v8::Function> handle = function.NewHandle(isolate);
  v8::Local<v8::Context> context;
  // The function runs in the context it was created in, not in whichever one happens to be
  // current. If that context can no longer be had, the message is dropped quietly.
  if (!handle->GetCreationContext().ToLocal(&context)) return;
  v8::Context::Scope context_scope(context);
  // Declared after context_scope and so destroyed before it: promise callbacks queued by the hook
  // are run while the function's context is still entered.
  MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(),
                            /*skip_browser_checkpoint=*/true, v8::MicrotasksScope::kRunMicrotasks);
  CallFunction(isolate, handle, {w_param, l_param});
}

}  // namespace

// ---- Menu ----------------------------------------------------------------------------

namespace {

// The application menu's script object while there is one; it lets go by
// itself before the isolate goes.
std::unique_ptr<ScriptObjectHold>& ApplicationMenu() {
  // The holder is allocated on first use and not deleted, so no static destructor touches a script
  // handle at process exit. It comes back by reference because SetApplicationMenu replaces its
  // content in place.
  static auto* menu = new std::unique_ptr<ScriptObjectHold>();
  return *menu;
}

}  // namespace

void TopLevelWindow::ApplyMenu(v8::Isolate* isolate, Menu* menu, v8::Local<v8::Object> object) {
  AppMenuModel* model = menu->model();
  // The item count is read once, at this moment. A menu with 0 items reaches the native window as
  // null, one with a single item as its model.
  host_window_->SetMenu(model->GetItemCount() > 0 ? model : nullptr);
  // The script object is recorded even when the model was withheld as empty, so menu_ names the
  // menu that was set and not just one that has items.
  menu_.Reset(isolate, object);
}

// Takes a Menu object or null. Everything else, undefined and plain objects included, raises a
// type error before own_menu_, menu_ or the native window is changed.
void TopLevelWindow::SetMenu(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  if (value->IsObject()) {
    if (Menu* menu = UnwrapNativeObject<Menu>(isolate, value)) {
      // From here on SetApplicationMenu and ApplyApplicationMenu pass this window by, so a later
      // application menu does not replace its own.
      own_menu_ = true;
      ApplyMenu(isolate, menu, value.As<v8::Object>());
      return;
    }
  }
  if (!value->IsNull()) {
    ExceptionRaiser(isolate).ThrowTypeError(kInvalidMenuError);
    return;
  }
  // Null counts as a choice too: the window stays without a menu when the application menu
  // changes.
  own_menu_ = true;
  menu_.Reset();
  host_window_->SetMenu(nullptr);
}

// Has the same effect as SetMenu with null, including the claim on own_menu_ that keeps the
// application menu from coming back.
void TopLevelWindow::RemoveMenu() {
  own_menu_ = true;
  menu_.Reset();
  host_window_->SetMenu(nullptr);
}

void TopLevelWindow::SetApplicationMenu(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  Menu* menu = value->IsObject() ? UnwrapNativeObject<Menu>(isolate, value) : nullptr;
  // The value is checked before the holder or a window is touched, so a wrong argument leaves the
  // current application menu in place everywhere.
  if (!menu && !value->IsNull()) {
    ExceptionRaiser(isolate).ThrowTypeError(kInvalidMenuError);
    return;
  }
  // The holder is updated before the windows are visited. ApplyApplicationMenu reads the same
  // holder, so a window that calls it later gets the menu set here.
  if (menu)
    ApplicationMenu() = std::make_unique<ScriptObjectHold>(isolate, value.As<v8::Object>());
  else
    ApplicationMenu().reset();
  for (v8::Local<v8::Object> wrapper : GetAll(isolate)) {
    auto* window = UnwrapNativeObject<TopLevelWindow>(isolate, wrapper);
    // Skips a wrapper that no longer yields a native window, a window that chose its own menu or
    // chose none, and a window without a frame.
    if (!window || window->own_menu_ || !window->host_window_->has_frame()) continue;
    if (menu) {
      window->ApplyMenu(isolate, menu, value.As<v8::Object>());
    } else {
      // Clearing the application menu also clears it from the windows that were following it,
      // under the same conditions as setting it.
      window->menu_.Reset();
      window->host_window_->SetMenu(nullptr);
    }
  }
}

v8::Local<v8::Value> TopLevelWindow::GetApplicationMenu(v8::Isolate* isolate) {
  const std::unique_ptr<ScriptObjectHold>& hold = ApplicationMenu();
  v8::Local<v8::Object> object;
  if (hold) object = hold->Get(isolate);
  // Covers both ways of having no menu: no holder at all, and a holder that gives back no object.
  // Script sees null for either.
  if (object.IsEmpty()) return v8::Null(isolate);
  return object;
}

// The counterpart of the loop in SetApplicationMenu for one window, with the same two conditions.
// Without an application menu it returns early and leaves the window's current menu as it is,
// rather than clearing it.
void TopLevelWindow::ApplyApplicationMenu(v8::Isolate* isolate) {
  if (own_menu_ || !host_window_->has_frame()) return;
  const std::unique_ptr<ScriptObjectHold>& hold = ApplicationMenu();
  v8::Local<v8::Object> object;
  if (hold) object = hold->Get(isolate);
  if (object.IsEmpty()) return;
  // The holder keeps the script object and not a Menu pointer, so the native menu is unwrapped
  // afresh on each use.
  if (Menu* menu = UnwrapNativeObject<Menu>(isolate, object)) ApplyMenu(isolate, menu, object);
}

// ---- Parent and child windows -----------------------------------------------------------

void TopLevelWindow::SetParentWindow(v8::Local<v8::Value> value, ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  // Tested before the value is looked at, so a modal window can be neither given another parent
  // nor detached with null.
  if (host_window_->is_modal()) {
    ExceptionRaiser(isolate).ThrowError(kModalParentError);
    return;
  }
  if (value->IsNull() || value->IsUndefined()) {
    // Runs while parent_ still refers to the old parent, so it has to stay ahead of the reset.
    RemoveFromParentChildWindows();
    parent_.Reset();
    host_window_->SetParentWindow(nullptr);
    return;
  }
  // A value that is not a window unwraps to null. The loop below is then skipped and the call ends
  // in the same error as a cycle.
  TopLevelWindow* parent = UnwrapNativeObject<TopLevelWindow>(isolate, value);
  // The window itself, or one of its descendants, as its parent would make
  // the owner chain a cycle: refused, nothing changes.
  for (TopLevelWindow* ancestor = parent; ancestor;) {
    // With A the parent of B and B the parent of C, making C the parent of A walks C, B, A, meets
    // this window and refuses.
    if (ancestor == this) {
      parent = nullptr;
      break;
    }
    // The top of the chain was reached without meeting this window, so the parent is accepted.
    if (ancestor->parent_.IsEmpty()) break;
    ancestor = UnwrapNativeObject<TopLevelWindow>(isolate, ancestor->parent_.Get(isolate));
  }
  if (!parent) {
    ExceptionRaiser(isolate).ThrowError(kInvalidParentError);
    return;
  }
  // All checks are done by now, so the old link is dropped just when a new one is certain to
  // follow.
  RemoveFromParentChildWindows();
  v8::Local<v8::Object> parent_object = value.As<v8::Object>();
  parent_.Reset(isolate, parent_object);
  host_window_->SetParentWindow(parent->host_window());
  v8::Local<v8::Object> wrapper;
  // The parent lists the child by its id, which completes the link in the other direction.
  // GetChildWindows of the parent reads this list.
  if (GetWrapper(isolate).ToLocal(&wrapper)) parent->child_windows().Set(isolate, id(), wrapper);
}

bool TopLevelWindow::IsModal() const { return host_window_->is_modal(); }

std::vector<v8::Local<v8::Object>> TopLevelWindow::GetChildWindows(v8::Isolate* isolate) const {
  return child_windows_.Values(isolate);
}

// ---- Native handles ----------------------------------------------------------------------

// The kind, the handle and the id the window is registered under for
// capture: the id capture sources list the window by.
std::string TopLevelWindow::GetMediaSourceId() const {
  return host_window_->GetMediaSourceId().ToString();
}

v8::Local<v8::Value> TopLevelWindow::GetNativeWindowHandle(v8::Isolate* isolate) {
  // Widened to 64 bits, so the buffer is 8 bytes long in a 32-bit process as well. The bytes are
  // in the machine's own order: on a little-endian machine 0x1234 starts with 34 12, followed by
  // six zero bytes.
  const uint64_t handle = reinterpret_cast<uintptr_t>(host_window_->GetNativeWindowHandle());
  char bytes[sizeof(handle)];
  std::memcpy(bytes, &handle, sizeof(handle));
  v8::Local<v8::Object> buffer;
  // Buffer::Copy takes its own copy, which is needed because the array is gone once the method
  // returns. Script gets null if the buffer can't be made.
  if (!node::Buffer::Copy(isolate, bytes, sizeof(bytes)).ToLocal(&buffer)) return v8::Null(isolate);
  return buffer;
}

// ---- Taskbar -------------------------------------------------------------------------------

void TopLevelWindow::SetProgressBar(OrderedNumber progress, ScriptArguments* args) {
  int32_t mode = TaskbarController::kProgressNormal;
  ScriptDictionary options;
  std::string text;
  // Missing options or a missing mode leave the normal mode set above. ProgressModeFromText gives
  // the same result for a text it does not know.
  if (TakeTrailingArgument(args, &options) && options.Get(kProgressModeKey, &text))
    mode = ProgressModeFromText(text);
  host_window_->SetProgressBar(progress.value, mode);
}

void TopLevelWindow::SetOverlayIcon(const platform::ui::Image& overlay,
                                    const std::string& description) {
  host_window_->SetOverlayIcon(overlay, description);
}

bool TopLevelWindow::SetThumbarButtons(ScriptArguments* args) {
  std::vector<ThumbnailToolbarButton> buttons;
  v8::Local<v8::Value> next = args->PeekNext();
  // The argument is just peeked at, so on failure it is still the next one and
  // ThrowErrorForNextArgument reports on the right position.
  if (next.IsEmpty() || !V8ToThumbnailToolbarButtonList(args->isolate(), next, &buttons)) {
    ThrowErrorForNextArgument(args);
    return false;
  }
  // Consumed after the conversion has succeeded; the buttons were already built from the peeked
  // value.
  args->TakeNext(&next);
  HostWindowViews* views = ViewsWindowOf(host_window_.get());
  // A window without a views side gives false and no exception, unlike an argument of the wrong
  // type.
  if (!views) return false;
  return views->taskbar().SetThumbnailToolbarButtons(views->GetAcceleratedWidget(),
                                                     std::move(buttons));
}

bool TopLevelWindow::SetThumbnailClip(FiniteRect region) {
  HostWindowViews* views = ViewsWindowOf(host_window_.get());
  return views && views->taskbar().SetThumbnailClip(views->GetAcceleratedWidget(), region.rect);
}

bool TopLevelWindow::SetThumbnailToolTip(const std::string& tooltip) {
  HostWindowViews* views = ViewsWindowOf(host_window_.get());
  return views && views->taskbar().SetThumbnailTooltip(views->GetAcceleratedWidget(), tooltip);
}

void TopLevelWindow::SetAppDetails(const ScriptDictionary& options) {
  std::u16string app_id;
  std::string icon_path;
  int32_t icon_index = 0;
  std::u16string relaunch_command;
  std::u16string relaunch_name;
  // The results of these reads are ignored on purpose of the defaults: a key that is absent leaves
  // its text empty or the index at 0, and all five values go on in one call.
  options.Get(kAppIdKey, &app_id);
  options.Get(kAppIconPathKey, &icon_path);
  options.Get(kAppIconIndexKey, &icon_index);
  options.Get(kRelaunchCommandKey, &relaunch_command);
  options.Get(kRelaunchDisplayNameKey, &relaunch_name);
  SetAppDetailsForWindow(app_id, platform::base::UTF8ToUTF16(icon_path), icon_index,
                         relaunch_command, relaunch_name, host_window_->GetAcceleratedWidget());
}

// ---- Workspaces, materials, menu bar, aspect ratio ----------------------------------------

void TopLevelWindow::SetVisibleOnAllWorkspaces(bool visible, ScriptArguments* args) {
  bool on_full_screen = false;
  bool skip_transform = false;
  ScriptDictionary options;
  if (TakeTrailingArgument(args, &options)) {
    v8::Local<v8::Value> value;
    // Read as a raw value and then converted by script truthiness: 1 or a non-empty string
    // switches the option on, 0 or an empty string leaves it off. An absent key keeps the false
    // set above.
    if (options.Get(kVisibleOnFullScreenOptionKey, &value))
      on_full_screen = value->BooleanValue(args->isolate());
    if (options.Get(kSkipTransformProcessTypeOptionKey, &value))
      skip_transform = value->BooleanValue(args->isolate());
  }
  host_window_->SetWidgetSwitch(visible, on_full_screen, skip_transform);
}

bool TopLevelWindow::IsVisibleOnAllWorkspaces() const { return host_window_->GetWidgetSwitch(); }

void TopLevelWindow::SetBackgroundMaterial(const std::string& material) {
  host_window_->SetBackgroundMaterial(material);
}

// Accepted and ignored: the native window has nothing to do with them.
void TopLevelWindow::SetTouchBarLayout(const std::vector<v8::Local<v8::Object>>&) {}
void TopLevelWindow::SetTabbingIdentifier(const std::string&) {}
void TopLevelWindow::SetTouchBarEscapeEntry(v8::Local<v8::Object>) {}

void TopLevelWindow::SetAutoHideMenuBar(bool auto_hide) {
  host_window_->SetAutoHideMenuBar(auto_hide);
}
bool TopLevelWindow::IsMenuBarAutoHide() const { return host_window_->IsMenuBarAutoHide(); }
void TopLevelWindow::SetMenuBarVisibility(bool visible) {
  host_window_->SetMenuBarVisibility(visible);
}
bool TopLevelWindow::IsMenuBarVisible() const { return host_window_->IsMenuBarVisible(); }

void TopLevelWindow::SetAspectRatio(FiniteNumber ratio, ScriptArguments* args) {
  platform::ui::Size extra_size;
  // The extra size is optional; without it the default-constructed size is passed on.
  TakeTrailingArgument(args, &extra_size);
  host_window_->SetAspectRatio(ratio.value, extra_size);
}

void TopLevelWindow::PreviewFile(const std::string& path, ScriptArguments* args) {
  std::string display_name = path;
  TakeTrailingArgument(args, &display_name);
}

void TopLevelWindow::CloseFilePreview() {}

// ---- Icon ----------------------------------------------------------------------------------

void TopLevelWindow::SetIcon(v8::Isolate* isolate, v8::Local<v8::Value> icon) {
  SetIconImpl(isolate, icon, IconMode::kRaise);
}

// ---- Message hooks ---------------------------------------------------------------------------

bool TopLevelWindow::HookWindowMessage(v8::Isolate* isolate, uint32_t message,
                                       v8::Local<v8::Function> callback) {
  // There is one hook per message number: hooking the same message again replaces the earlier
  // function, and a single unhook then removes it. The isolate and the function are bound here,
  // while the two parameter buffers are supplied at each run.
  message_hooks_[message] = platform::base::BindRepeating(
      &RunMessageHook, isolate, SharedScriptFunction(isolate, callback));
  return true;
}

void TopLevelWindow::UnhookWindowMessage(uint32_t message) { message_hooks_.erase(message); }
void TopLevelWindow::UnhookAllWindowMessages() { message_hooks_.clear(); }

// ---- Title-bar overlay -------------------------------------------------------------------------

void TopLevelWindow::SetTitleBarOverlay(const ScriptDictionary& options, ScriptArguments* args) {
  ExceptionRaiser raiser(args->isolate());
  HostWindowViews* views = ViewsWindowOf(host_window_.get());
  // All three must hold: a views side, the hidden title-bar style and an overlay that is switched
  // on. Otherwise the call throws before any option is read.
  if (!views || host_window_->title_bar_style() != TitleBarStyle::kHidden ||
      !host_window_->title_bar_overlay()) {
    raiser.ThrowError(kNoTitleBarOverlayError);
    return;
  }
  bool updated = false;
  std::string text;
  // An option that is absent or can't be read as text is skipped, and the colour already in use
  // stays.
  if (options.Get(kTitleBarOverlayColorKey, &text)) {
    std::optional<uint32_t> color = platform::ui::ParseCssColor(text);
    // The parse result is checked before the setter, so a text that is no CSS colour does not
    // overwrite the stored one.
    if (!color) {
      raiser.ThrowError(kOverlayColorError);
      return;
    }
    views->set_title_bar_overlay_color(*color);
    updated = true;
  }
  if (options.Get(kTitleBarOverlaySymbolColorKey, &text)) {
    std::optional<uint32_t> color = platform::ui::ParseCssColor(text);
    if (!color) {
      raiser.ThrowError(kOverlaySymbolColorError);
      return;
    }
    views->set_title_bar_overlay_symbol_color(*color);
    updated = true;
  }
  int32_t height = 0;
  if (options.Get(kTitleBarOverlayHeightKey, &height)) {
    host_window_->set_title_bar_overlay_height(height);
    updated = true;
  }
  // With none of the three options given there is nothing new to show, so the caption buttons are
  // not laid out or painted again.
  if (!updated) return;
  // The caption buttons take the new colours and height: a new background,
  // a new layout, a repaint.
  if (HostFrameView* frame = views->GetHostFrameView()) frame->InvalidateCaptionButtons();
}

}  // namespace brivanel
