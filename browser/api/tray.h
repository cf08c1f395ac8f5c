// The tray script object: one icon in the notification area with its
// image, tip, balloons and context menu, and the user's doings with it as
// events. It keeps its own script object alive from construction until
// script destroys it, so an icon does not vanish with the last reference;
// its context menu's script object is kept as long as it is set. After
// destroy only the destroyed test and destroy itself work; every other
// method raises one Error. UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <v8-forward.h>

#include "browser/ui/tray_icon.h"
#include "common/bindings/bound_method.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/script_event.h"
#include "common/bindings/script_object_base.h"
#include "platform/binding/wrapper_info.h"
#include "platform/win/taskbar.h"

namespace brivanel {

class ScriptObjectHold;

class Tray : public ScriptObjectBase,
             public ExitCleanupMember,
             public EventSourceMixin<Tray>,
             public TrayIconObserver {
 public:
  static const platform::binding::WrapperInfo kWrapperInfo;

  static v8::Local<v8::Function> GetConstructor(v8::Isolate* isolate);
  static void BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype);
  // What `new Tray(image, guid)` does.
  static void New(ScriptArguments* args);

  const platform::binding::WrapperInfo* GetWrapperInfo() const override { return &kWrapperInfo; }

  // The icon; null once destroyed.
  TrayIconBase* icon() const { return icon_.get(); }

  // ---- Script members, in binding order -------------------------------------------
  void DestroyIcon();
  bool IsDestroyed() const { return !icon_; }
  void SetImage(ExceptionRaiser raise, v8::Local<v8::Value> image);
  void SetPressedImage(ExceptionRaiser raise, v8::Local<v8::Value> image);
  void SetToolTip(ExceptionRaiser raise, std::string tool_tip);
  void SetTitle(ScriptArguments* args);
  std::string GetTitle(ExceptionRaiser raise);
  void SetIgnoreDoubleClickEvents(ExceptionRaiser raise, bool ignore);
  bool GetIgnoreDoubleClickEvents(ExceptionRaiser raise);
  void DisplayBalloon(ExceptionRaiser raise, v8::Local<v8::Object> options);
  void RemoveBalloon(ExceptionRaiser raise);
  void Focus(ExceptionRaiser raise);
  void PopUpContextMenu(ScriptArguments* args);
  void CloseContextMenu(ExceptionRaiser raise);
  void SetContextMenu(ExceptionRaiser raise, v8::Local<v8::Value> menu);
  platform::ui::Rect GetBounds(ExceptionRaiser raise);

  // ---- TrayIconObserver ------------------------------------------------------------
  void OnClicked(const platform::ui::Rect& bounds, const platform::ui::Point& cursor,
                 ModifierFlags modifiers) override;
  void OnDoubleClicked(const platform::ui::Rect& bounds, ModifierFlags modifiers) override;
  void OnRightClicked(const platform::ui::Rect& bounds, ModifierFlags modifiers) override;
  void OnMiddleClicked(const platform::ui::Rect& bounds, ModifierFlags modifiers) override;
  void OnBalloonShow() override;
  void OnBalloonClicked() override;
  void OnBalloonClosed() override;
  void OnMouseEntered(const platform::ui::Point& cursor, ModifierFlags modifiers) override;
  void OnMouseExited(const platform::ui::Point& cursor, ModifierFlags modifiers) override;
  void OnMouseMoved(const platform::ui::Point& cursor, ModifierFlags modifiers) override;

  // A GUID text, with or without one pair of braces around it.
  static std::optional<platform::win::GUID> ConvertValueToGuid(v8::Isolate* isolate,
                                                                v8::Local<v8::Value> value);
  // A kind by its name (exact, case included); none for anything else.
  static std::optional<BalloonIconKind> ConvertValueToBalloonIconKind(
      v8::Isolate* isolate, v8::Local<v8::Value> value);

 private:
  explicit Tray(std::unique_ptr<TrayIconBase> icon);
  ~Tray() override;

  // Raises the destroyed error and answers false once the icon is gone.
  bool CheckAlive(const ExceptionRaiser& raise) const;
  // Converts the image (raising on failure) and gives its small icon to
  // `set`.
  bool ApplyImage(const ExceptionRaiser& raise, v8::Local<v8::Value> image, bool pressed);
  // The emit of a notification with its modifier dictionary first.
  template <typename... Args>
  void EmitWithModifiers(std::string_view name, ModifierFlags modifiers, Args&&... values);

  std::unique_ptr<ScriptObjectHold> self_;
  std::unique_ptr<ScriptObjectHold> menu_;
  std::unique_ptr<TrayIconBase> icon_;
};

void RegisterTrayModule();

}  // namespace brivanel
