// One icon in the desktop's notification area, as the tray object drives
// it: image, tip, balloons, focus, context menus and bounds through the
// virtual operations; the user's clicks, balloon events and pointer
// movement come back through the notifiers, which tell every observer.
// The Windows implementation is tray_icon_win.h. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/weak_ptr.h"
#include "platform/ui/geometry.h"
#include "platform/win/types.h"

namespace brivanel {

class AppMenuModel;

enum class BalloonIconKind : int32_t {
  kNone = 0,
  kInfo = 1,
  kWarning = 2,
  kError = 3,
  kCustom = 4,
};

// Modifier keys of a pointer notification: the toolkit's event-flag bits.
// No other bit is ever set.
using ModifierFlags = int32_t;
inline constexpr ModifierFlags kTrayModifierShift = 2;
inline constexpr ModifierFlags kTrayModifierControl = 4;
inline constexpr ModifierFlags kTrayModifierAlt = 8;
inline constexpr ModifierFlags kTrayModifierWindows = 16;

// One balloon to show. The icon belongs to the image it came from.
struct BalloonOptions {
  BalloonIconKind icon_kind = BalloonIconKind::kCustom;
  platform::win::HICON icon = nullptr;
  std::u16string title;
  std::u16string content;
  bool large_icon = true;
  bool no_sound = false;
  bool respect_quiet_time = false;
};

class TrayIconObserver {
 public:
  virtual void OnClicked(const platform::ui::Rect& bounds, const platform::ui::Point& cursor,
                         ModifierFlags modifiers) {}
  virtual void OnDoubleClicked(const platform::ui::Rect& bounds, ModifierFlags modifiers) {}
  virtual void OnRightClicked(const platform::ui::Rect& bounds, ModifierFlags modifiers) {}
  virtual void OnMiddleClicked(const platform::ui::Rect& bounds, ModifierFlags modifiers) {}
  virtual void OnBalloonShow() {}
  virtual void OnBalloonClicked() {}
  virtual void OnBalloonClosed() {}
  virtual void OnMouseEntered(const platform::ui::Point& cursor, ModifierFlags modifiers) {}
  virtual void OnMouseExited(const platform::ui::Point& cursor, ModifierFlags modifiers) {}
  virtual void OnMouseMoved(const platform::ui::Point& cursor, ModifierFlags modifiers) {}

 protected:
  virtual ~TrayIconObserver() = default;
};

class TrayIconBase {
 public:
  TrayIconBase(const TrayIconBase&) = delete;
  TrayIconBase& operator=(const TrayIconBase&) = delete;
  // Stops notification walks under way; observers are not told.
  virtual ~TrayIconBase();

  // The icon keeps its own copy: the handle need only live for the call.
  virtual void SetImage(platform::win::HICON image) = 0;
  virtual void SetPressedImage(platform::win::HICON image) = 0;
  virtual void SetToolTip(const std::string& tool_tip) = 0;
  virtual void DisplayBalloon(const BalloonOptions& options) = 0;
  virtual void RemoveBalloon() = 0;
  virtual void Focus() = 0;
  // At `position` (screen DIP; (0, 0): at the cursor) the given menu, or
  // the icon's own when the reference is empty or its model gone.
  virtual void PopUpContextMenu(const platform::ui::Point& position,
                                platform::base::WeakPtr<AppMenuModel> menu) = 0;
  virtual void CloseContextMenu() = 0;
  // The icon's own menu; not owned. Null clears it.
  virtual void SetContextMenu(AppMenuModel* menu) = 0;
  // Screen DIP; all zero when the system cannot tell.
  virtual platform::ui::Rect GetBounds() = 0;

  // An observer registered twice is refused (logged). Observers added
  // during a walk are told in that walk.
  void AddObserver(TrayIconObserver* observer);
  // The observer is skipped from now on, in walks under way too.
  void RemoveObserver(TrayIconObserver* observer);

  void NotifyClicked(const platform::ui::Rect& bounds, const platform::ui::Point& cursor,
                     ModifierFlags modifiers);
  void NotifyDoubleClicked(const platform::ui::Rect& bounds, ModifierFlags modifiers);
  void NotifyMiddleClicked(const platform::ui::Rect& bounds, ModifierFlags modifiers);
  void NotifyBalloonShow();
  void NotifyBalloonClicked();
  void NotifyBalloonClosed();
  void NotifyRightClicked(const platform::ui::Rect& bounds, ModifierFlags modifiers);
  void NotifyMouseEntered(const platform::ui::Point& cursor, ModifierFlags modifiers);
  void NotifyMouseExited(const platform::ui::Point& cursor, ModifierFlags modifiers);
  void NotifyMouseMoved(const platform::ui::Point& cursor, ModifierFlags modifiers);

 protected:
  TrayIconBase();

 private:
  // Calls `notify` on each observer in registration order, appended ones
  // included; stops when the icon is destroyed by one of them.
  template <typename F>
  void Walk(F notify);

  std::vector<TrayIconObserver*> observers_;
  platform::base::WeakPtrFactory<TrayIconBase> walk_factory_{this};
};

}  // namespace brivanel
