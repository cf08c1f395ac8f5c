// The notification-area icons on the Windows shell. One hidden window per
// process (TrayMessageWindow) registers every icon with the shell, gets the
// shell's callback message 0x8001 for all of them and its TaskbarCreated
// broadcast, after which every icon is added again. Each ShellNotifyIcon
// talks to the shell through Shell_NotifyIconW, shows context menus with
// the menu runner and reports clicks, balloon events and pointer movement;
// the window's TrayHoverTracker turns pointer moves into entered and left.
// The window never calls observers inside a message: every notification
// is a task posted to the UI thread, bound to a weak reference of its icon.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "browser/ui/tray_icon.h"
#include "platform/base/time.h"
#include "platform/base/timer.h"
#include "platform/base/weak_ptr.h"
#include "platform/views/menu_runner.h"
#include "platform/win/notify_icon.h"

namespace brivanel {

class ShellNotifyIcon;

// The modifier keys down now, as pointer notifications carry them.
ModifierFlags ReadModifierFlags();

class TrayHoverTracker {
 public:
  // How often the pointer is checked while it hovers an icon.
  static constexpr platform::base::TimeDelta kCheckPeriod = platform::base::Milliseconds(250);

  TrayHoverTracker();
  ~TrayHoverTracker();
  TrayHoverTracker(const TrayHoverTracker&) = delete;
  TrayHoverTracker& operator=(const TrayHoverTracker&) = delete;

  // A pointer move over `icon`: a move onto it starts hovering it (the
  // one hovered before is left first).
  void OnMouseMove(ShellNotifyIcon* icon);
  // Hovering ends: the timer stops and the hovered icon hears it was left.
  void EndHover();
  bool IsHovering() const { return timer_.IsRunning(); }
  ShellNotifyIcon* hovered() const { return hovered_.get(); }

 private:
  void NotifyEntered(ShellNotifyIcon* icon);
  void StartTracking(ShellNotifyIcon* icon);
  void CheckCursor();

  platform::base::RepeatingTimer timer_;
  platform::base::WeakPtr<ShellNotifyIcon> hovered_;
  platform::base::WeakPtrFactory<TrayHoverTracker> weak_factory_{this};
};

class TrayMessageWindow {
 public:
  static constexpr platform::win::UINT kCallbackMessage = 0x8001;

  // The process's window, made on first use; it lives until the process
  // ends.
  static TrayMessageWindow* Get();
  static TrayMessageWindow* GetIfExists();
  // Destroys the window and every icon still in it (unit tests only).
  static void DestroyForTesting();

  std::unique_ptr<ShellNotifyIcon> CreateNotifyIcon(const std::optional<platform::win::GUID>& guid);
  // Called by an icon as it goes.
  void RemoveIcon(ShellNotifyIcon* icon);

  platform::win::HWND hwnd() const { return hwnd_; }
  platform::win::UINT taskbar_created_message() const { return taskbar_created_message_; }
  const std::vector<ShellNotifyIcon*>& icons() const { return icons_; }
  ShellNotifyIcon* FindIcon(platform::win::UINT id) const;
  TrayHoverTracker* hover_tracker() { return hover_tracker_.get(); }

 private:
  TrayMessageWindow();
  ~TrayMessageWindow();

  static platform::win::LRESULT WndProcStatic(platform::win::HWND hwnd, platform::win::UINT message,
                                              platform::win::WPARAM w_param,
                                              platform::win::LPARAM l_param);
  platform::win::LRESULT WndProc(platform::win::HWND hwnd, platform::win::UINT message,
                                 platform::win::WPARAM w_param, platform::win::LPARAM l_param);

  int32_t next_icon_counter_ = 1;
  std::vector<ShellNotifyIcon*> icons_;
  platform::win::ATOM atom_ = 0;
  platform::win::HINSTANCE instance_ = nullptr;
  platform::win::HWND hwnd_ = nullptr;
  platform::win::UINT taskbar_created_message_ = 0;
  std::unique_ptr<TrayHoverTracker> hover_tracker_;
};

class ShellNotifyIcon : public TrayIconBase {
 public:
  ShellNotifyIcon(TrayMessageWindow* host, platform::win::UINT icon_id, platform::win::HWND window,
                  platform::win::UINT message, const platform::win::GUID& guid);
  ~ShellNotifyIcon() override;

  // TrayIconBase:
  void SetImage(platform::win::HICON image) override;
  // The shell shows no pressed image: nothing.
  void SetPressedImage(platform::win::HICON image) override {}
  void SetToolTip(const std::string& tool_tip) override;
  void DisplayBalloon(const BalloonOptions& options) override;
  void RemoveBalloon() override;
  void Focus() override;
  void PopUpContextMenu(const platform::ui::Point& position,
                        platform::base::WeakPtr<AppMenuModel> menu) override;
  void CloseContextMenu() override;
  void SetContextMenu(AppMenuModel* menu) override { menu_model_ = menu; }
  platform::ui::Rect GetBounds() override;

  // After the taskbar was made anew: added again with its image (not its
  // tip or balloon).
  void ResetIcon();
  void HandleClickEvent(ModifierFlags modifiers, bool left, bool double_click, bool middle);
  void HandleMouseMoved(ModifierFlags modifiers);

  platform::win::UINT icon_id() const { return icon_id_; }
  const platform::win::GUID& guid() const { return guid_; }
  bool has_guid() const { return has_guid_; }
  AppMenuModel* menu_model() const { return menu_model_; }
  // The runner of the last context menu, running or not; null before.
  platform::views::MenuRunner* menu_runner() const { return menu_runner_.get(); }
  platform::base::WeakPtr<ShellNotifyIcon> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 private:
  // A fresh record: size, window, id, and the GUID when there is one.
  void InitNotifyIconData(platform::win::NOTIFYICONDATAW* data) const;

  TrayMessageWindow* host_;
  const platform::win::UINT icon_id_;
  platform::win::HWND window_;
  const platform::win::UINT message_id_;
  platform::win::HICON icon_ = nullptr;
  AppMenuModel* menu_model_ = nullptr;
  platform::win::GUID guid_{};
  bool has_guid_ = false;
  std::unique_ptr<platform::views::MenuRunner> menu_runner_;
  platform::base::WeakPtrFactory<ShellNotifyIcon> weak_factory_{this};
};

// A new icon, owned by the caller; its GUID, when given, names it to the
// shell.
std::unique_ptr<TrayIconBase> CreateTrayIcon(const std::optional<platform::win::GUID>& guid);

}  // namespace brivanel
