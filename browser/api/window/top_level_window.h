// The script object of one top-level window. It owns the native window
// (HostWindow), observes it and turns its notifications into script events;
// it keeps the script-side relations of the window: its content view, its
// menu, its parent and child windows, and the hooks scripts put on raw
// window messages.
//
// Lifecycle: constructed (native window made and observed, a default
// content view set) -> bound to its wrapper (reachable by id, kept alive by
// a self reference) -> closed (out of the id map, members raise the
// destroyed-object error, its destruction posted) -> destroyed (the native
// window's deletion posted). UI thread only.
#pragma once

#include <v8-isolate.h>
#include <v8-local-handle.h>
#include <v8-persistent-handle.h>
#include <v8-primitive.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/api/window/top_level_window_id.h"
#include "browser/api/weak_object_map.h"
#include "browser/ui/host_window.h"
#include "browser/ui/host_window_observer.h"
#include "common/bindings/bound_method.h"
#include "common/bindings/checked_number.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_event.h"
#include "common/bindings/script_object_base.h"
#include "platform/base/callback.h"
#include "platform/base/weak_ptr.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/binding/wrapper_info.h"
#include "platform/ui/image.h"

namespace brivanel {

class Menu;
class View;

class TopLevelWindow : public TrackedApiObject,
                       public ScriptObjectBase,
                       public EventSourceMixin<TopLevelWindow>,
                       public HostWindowObserver {
 public:
  static const platform::binding::WrapperInfo kWrapperInfo;

  // What a hooked window message runs: the first and the second message
  // parameter, each an 8-byte buffer (or null when none could be made).
  using MessageCallback =
      platform::base::RepeatingCallback<void(v8::Local<v8::Value>, v8::Local<v8::Value>)>;
  using WindowMessageHookMap = std::map<uint32_t, MessageCallback>;

  // Makes the native window from `options` (with the parent option's
  // window as its parent) and observes it. The remaining options are
  // applied by HostWindow::InitFromOptions once the object is bound.
  TopLevelWindow(v8::Isolate* isolate, const ScriptDictionary& options);

  // The script constructor's work: options from the first argument when it
  // is an object, then construction, binding and the native window's
  // options. Null when nothing was made.
  static TopLevelWindow* New(ScriptArguments* args);

  // The stored constructor template; one without a construct callback is
  // made (and stored) when none is.
  static v8::Local<v8::FunctionTemplate> GetConstructorTemplate(v8::Isolate* isolate);
  // Binds the members, in their order, on a prototype template.
  static void BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype);

  // The live window of `id` whose wrapper still holds it, or null.
  static TopLevelWindow* FindObjectById(v8::Isolate* isolate, int32_t id);
  // The same, on the current isolate.
  static TopLevelWindow* FromId(int32_t id);
  // The wrappers of every live window, in the id map's order.
  static std::vector<v8::Local<v8::Object>> GetAll(v8::Isolate* isolate);
  // The script object of the window that owns `window`; null when the
  // window carries no id, or its object or wrapper is gone.
  static v8::Local<v8::Value> GetObjectForHostWindow(v8::Isolate* isolate, HostWindow* window);

  HostWindow* host_window() const { return host_window_.get(); }

  const platform::binding::WrapperInfo* GetWrapperInfo() const override { return &kWrapperInfo; }
  void InitWith(v8::Isolate* isolate, v8::Local<v8::Object> wrapper) override;

  // ---- Virtual operations that subclasses extend ------------------------------
  virtual void Focus();
  virtual void Blur();
  virtual void SetBackgroundColor(const std::string& color);
  virtual void SetVibrancy(v8::Local<v8::Value> value);
  // Closes the native window at once unless it is closed already.
  virtual void CloseImmediately();

  // ---- Script members, in binding order ------------------------------------------
  void SetContentView(View* view);                              // 1
  void Close();                                                 // 2
  bool IsFocused() const;                                       // 5
  void Show();                                                  // 6
  void ShowInactive();                                          // 7
  void Hide();                                                  // 8
  bool IsVisible() const;                                       // 9
  bool IsEnabled() const;                                       // 10
  void SetEnabled(bool enable);                                 // 11
  void Maximize();                                              // 12
  void Unmaximize();                                            // 13
  bool IsMaximized() const;                                     // 14
  void Minimize();                                              // 15
  void Restore();                                               // 16
  bool IsMinimized() const;                                     // 17
  void SetFullScreen(bool fullscreen);                          // 18
  bool IsFullScreen() const;                                    // 19
  void SetBounds(FiniteRect bounds, ScriptArguments* args);     // 20
  platform::ui::Rect GetBounds() const;                         // 21
  bool IsNormal() const;                                        // 22
  platform::ui::Rect GetNormalBounds() const;                   // 23
  void SetSize(int32_t width, int32_t height, ScriptArguments* args);  // 24
  std::vector<int32_t> GetSize() const;                         // 25
  void SetContentBounds(FiniteRect bounds, ScriptArguments* args);  // 26
  platform::ui::Rect GetContentBounds() const;                  // 27
  void SetContentSize(int32_t width, int32_t height, ScriptArguments* args);  // 28
  std::vector<int32_t> GetContentSize() const;                  // 29
  void SetMinimumSize(int32_t width, int32_t height);           // 30
  std::vector<int32_t> GetMinimumSize() const;                  // 31
  void SetMaximumSize(int32_t width, int32_t height);           // 32
  std::vector<int32_t> GetMaximumSize() const;                  // 33
  void SetSheetOffset(double offset, ScriptArguments* args);    // 34
  void MoveAbove(const std::string& source_id, ScriptArguments* args);  // 35
  void MoveTop();                                               // 36
  void SetResizable(bool resizable);                            // 37
  bool IsResizable() const;                                     // 38
  void SetMovable(bool movable);                                // 39
  bool IsMovable() const;                                       // 40
  void SetMinimizable(bool minimizable);                        // 41
  bool IsMinimizable() const;                                   // 42
  void SetMaximizable(bool maximizable);                        // 43
  bool IsMaximizable() const;                                   // 44
  void SetFullScreenable(bool fullscreenable);                  // 45
  bool IsFullScreenable() const;                                // 46
  void SetClosable(bool closable);                              // 47
  bool IsClosable() const;                                      // 48
  void SetAlwaysOnTop(bool top, ScriptArguments* args);         // 49
  bool IsAlwaysOnTop() const;                                   // 50
  void Center();                                                // 51
  void SetPosition(int32_t x, int32_t y, ScriptArguments* args);  // 52
  std::vector<int32_t> GetPosition() const;                     // 53
  void SetTitle(const std::string& title);                      // 54
  std::string GetTitle() const;                                 // 55
  void SetAccessibleTitle(const std::string& title);            // 56 (setter)
  std::string GetAccessibleTitle() const;                       // 56 (getter)
  void FlashFrame(bool flash);                                  // 57
  void SetSkipTaskbar(bool skip);                               // 58
  void SetSimpleFullScreen(bool fullscreen);                    // 59
  bool IsSimpleFullScreen() const;                              // 60
  void SetKiosk(bool kiosk);                                    // 61
  bool IsKiosk() const;                                         // 62
  bool IsTabletMode() const;                                    // 63
  // 64: SetBackgroundColor, above.
  std::string GetBackgroundColor() const;                       // 65
  void SetHasShadow(bool has_shadow);                           // 66
  bool HasShadow() const;                                       // 67
  void SetOpacity(OrderedNumber opacity);                       // 68
  double GetOpacity() const;                                    // 69
  void SetShape(const std::vector<FiniteRect>& rects);          // 70
  void SetRepresentedFilename(const std::string& filename);     // 71
  std::string GetRepresentedFilename() const;                   // 72
  void SetDocumentEdited(bool edited);                          // 73
  bool IsDocumentEdited() const;                                // 74
  void SetIgnoreMouseEvents(bool ignore, ScriptArguments* args);  // 75
  void SetContentProtection(bool enable);                       // 76
  void SetFocusable(bool focusable);                            // 77
  bool IsFocusable() const;                                     // 78
  void SetMenu(v8::Isolate* isolate, v8::Local<v8::Value> value);  // 79
  void RemoveMenu();                                            // 80
  // The application menu: what every framed window without a menu of its
  // own shows (a window's own, given by #79 or taken away by #80, wins).
  // A menu object or null; anything else raises the TypeError of #79.
  // Windows made later get it too.
  static void SetApplicationMenu(v8::Isolate* isolate, v8::Local<v8::Value> value);
  // The menu object, or null.
  static v8::Local<v8::Value> GetApplicationMenu(v8::Isolate* isolate);
  // Whether the window's menu is its own rather than the application's.
  bool has_own_menu() const { return own_menu_; }
  void SetParentWindow(v8::Local<v8::Value> value, ScriptArguments* args);  // 81
  std::string GetMediaSourceId() const;                         // 82
  v8::Local<v8::Value> GetNativeWindowHandle(v8::Isolate* isolate);  // 83
  void SetProgressBar(OrderedNumber progress, ScriptArguments* args);  // 84
  void SetOverlayIcon(const platform::ui::Image& overlay, const std::string& description);  // 85
  void SetVisibleOnAllWorkspaces(bool visible, ScriptArguments* args);  // 86
  bool IsVisibleOnAllWorkspaces() const;                        // 87
  // 88: SetVibrancy, above.
  void SetBackgroundMaterial(const std::string& material);      // 89
  void SetTouchBarLayout(const std::vector<v8::Local<v8::Object>>& items);  // 90
  void SetTabbingIdentifier(const std::string& identifier);     // 91
  void SetTouchBarEscapeEntry(v8::Local<v8::Object> item);      // 92
  void SetAutoHideMenuBar(bool auto_hide);                      // 93
  bool IsMenuBarAutoHide() const;                               // 94
  void SetMenuBarVisibility(bool visible);                      // 95
  bool IsMenuBarVisible() const;                                // 96
  void SetAspectRatio(FiniteNumber ratio, ScriptArguments* args);  // 97
  void PreviewFile(const std::string& path, ScriptArguments* args);  // 98
  void CloseFilePreview();                                      // 99
  v8::Local<v8::Value> GetContentView(v8::Isolate* isolate) const;  // 100, 101
  v8::Local<v8::Value> GetParentWindow(v8::Isolate* isolate) const;  // 102
  std::vector<v8::Local<v8::Object>> GetChildWindows(v8::Isolate* isolate) const;  // 103
  bool IsModal() const;                                         // 104
  bool SetThumbarButtons(ScriptArguments* args);                // 105
  void SetIcon(v8::Isolate* isolate, v8::Local<v8::Value> icon);  // 106
  bool HookWindowMessage(v8::Isolate* isolate, uint32_t message,
                         v8::Local<v8::Function> callback);     // 107
  bool IsWindowMessageHooked(uint32_t message) const;           // 108
  void UnhookWindowMessage(uint32_t message);                   // 109
  void UnhookAllWindowMessages();                               // 110
  bool SetThumbnailClip(FiniteRect region);                     // 111
  bool SetThumbnailToolTip(const std::string& tooltip);         // 112
  void SetAppDetails(const ScriptDictionary& options);          // 113
  void SetTitleBarOverlay(const ScriptDictionary& options, ScriptArguments* args);  // 114
  int32_t GetId() const { return id(); }                        // 115

  // ---- Helpers of the members ----------------------------------------------------

  // Converts `value` to an image and gives the window its small and big
  // icons. Raising: a value that is no image raises; else it logs.
  enum class IconMode { kRaise = 0, kWarn = 1 };
  void SetIconImpl(v8::Isolate* isolate, v8::Local<v8::Value> value, IconMode mode);
  // Takes this window out of its parent's child-window map.
  void RemoveFromParentChildWindows();

  WindowMessageHookMap& message_hooks() { return message_hooks_; }
  WeakObjectMap& child_windows() { return child_windows_; }
  v8::Global<v8::Object>& parent_ref() { return parent_; }
  v8::Global<v8::Object>& menu_ref() { return menu_; }

  // ---- HostWindowObserver ---------------------------------------------------------
  void OnWindowWillClose(bool* prevent_default) override;
  void OnWindowClosed() override;
  void OnWindowEndSession() override;
  void OnWindowBlur() override;
  void OnWindowFocus() override;
  void OnWindowShow() override;
  void OnWindowHide() override;
  void OnWindowMaximize() override;
  void OnWindowUnmaximize() override;
  void OnWindowMinimize() override;
  void OnWindowRestore() override;
  void OnWindowWillResize(const platform::ui::Rect& new_bounds, ResizeEdge edge,
                          bool* prevent_default) override;
  void OnWindowResize() override;
  void OnWindowResized() override;
  void OnWindowWillMove(const platform::ui::Rect& new_bounds, bool* prevent_default) override;
  void OnWindowMove() override;
  void OnWindowMoved() override;
  void OnWindowEnterFullScreen() override;
  void OnWindowLeaveFullScreen() override;
  void OnWindowEnterHtmlFullScreen() override;
  void OnWindowLeaveHtmlFullScreen() override;
  void OnWindowAlwaysOnTopChanged() override;
  void OnWindowSystemContextMenu(int32_t x, int32_t y, bool* prevent_default) override;
  void OnWindowMessage(platform::win::UINT message, platform::win::WPARAM w_param,
                       platform::win::LPARAM l_param) override;
  void OnExecuteAppCommand(const std::string& command_name) override;

 protected:
  // A window around a plain native window, with an id of the caller's
  // choice: for tests that must leave the process's counter alone; the id
  // must not be taken by another window.
  explicit TopLevelWindow(int32_t id);
  ~TopLevelWindow() override;

  // Emits `name` from a posted task, unless the window has closed by then.
  void EmitEventSoon(std::string_view name);

 private:
  // Emits on the wrapper in its creation context; false when nothing was
  // emitted or nobody prevented it.
  template <typename... Args>
  bool EmitNow(std::string_view name, Args&&... args);

  // A window still alive when its isolate is disposed (the process ending
  // with it open) is deleted after the disposal: it lets go of its script
  // handles and of the native window's notices, which would emit, while
  // the isolate still exists.
  class DisposeGuard : public platform::binding::PerIsolateData::DisposeObserver {
   public:
    explicit DisposeGuard(TopLevelWindow* owner) : owner_(owner) {}
    void OnBeforeDispose(v8::Isolate*) override { owner_->ReleaseScriptHandles(); }
    void OnDisposed() override {}

   private:
    TopLevelWindow* const owner_;
  };
  void ReleaseScriptHandles();
  // The native window shows `menu`'s model (none while it has no items)
  // and the menu reference becomes `object`.
  void ApplyMenu(v8::Isolate* isolate, Menu* menu, v8::Local<v8::Object> object);
 public:
  // A new framed window shows the application menu, if there is one.
  void ApplyApplicationMenu(v8::Isolate* isolate);
 private:

  WindowMessageHookMap message_hooks_;
  v8::Global<v8::Object> content_view_;
  v8::Global<v8::Object> menu_;
  bool own_menu_ = false;
  v8::Global<v8::Object> parent_;
  WeakObjectMap child_windows_;
  std::unique_ptr<HostWindow> host_window_;
  v8::Global<v8::Object> self_;
  DisposeGuard dispose_guard_{this};
  platform::binding::PerIsolateData* isolate_data_ = nullptr;
  platform::base::WeakPtrFactory<TopLevelWindow> weak_factory_{this};
};

// Lends the converters of dialog settings the way between window objects
// and native windows; before the first conversion.
void InstallTopLevelWindowLookup();

void RegisterTopLevelWindowModule();

}  // namespace brivanel
