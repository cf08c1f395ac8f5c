/*
 * Puts icons in the taskbar's notification area and turns the shell's messages into observer
 * calls. One hidden window hosts the icons: CreateNotifyIcon gives each an id, the shell sends
 * that id back with an event, and WndProc finds the icon and posts a UI task that holds a weak
 * pointer to it. The task calls the icon's handler, which notifies observers or opens the context
 * menu. Pointer entry and exit come from TrayHoverTracker, which polls the cursor. An icon's
 * destructor calls back into its host window object, so that object must still exist then.
 */
#include "browser/ui/tray_icon_win.h"

#include <algorithm>
#include <string>

#include "browser/ui/tray_icon_names.h"
#include "common/ui/app_menu_model.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread.h"
#include "platform/ui/screen.h"
#include "platform/win/gdi.h"
#include "platform/win/shim.h"

namespace brivanel {

namespace win = platform::win;
using platform::base::WeakPtr;
using platform::ui::Point;
using platform::ui::Rect;

namespace {

// The source type of menus shown for a click on an icon.
constexpr int32_t kMouseMenuSource = 1;

TrayMessageWindow* g_window = nullptr;

// Notifications run as UI-thread tasks, never inside the window message.
void PostUiTask(platform::base::OnceClosure task) {
  auto runner = platform::base::GetThreadTaskRunner(platform::base::ThreadId::kUI);
  // The current thread's runner steps in when there is none for the UI thread.
  if (!runner) runner = platform::base::SingleThreadTaskRunner::GetCurrentDefault();
  runner->PostTask(std::move(task));
}

Point CursorPositionDIP() {
  // Zeroed first, so a failed GetCursorPos reads as the origin and not as garbage.
  win::POINT cursor{};
  win::GetCursorPos(&cursor);
  return platform::ui::Screen::GetScreen()->ScreenToDIPPoint(Point{cursor.x, cursor.y});
}

// The right and bottom edges are outside: a rectangle at x 10 with width 20 holds 10 to 29, not
// 30. An empty rectangle holds no point.
bool RectContains(const Rect& rect, const Point& point) {
  return point.x >= rect.x() && point.x < rect.right() && point.y >= rect.y() &&
         point.y < rect.bottom();
}

// The high bit of GetKeyState means the key is down. The low bit is the toggle state and must not
// count: 0x0001 gives false.
bool KeyDown(int32_t virtual_key) { return (win::GetKeyState(virtual_key) & 0x8000) != 0; }

// Copies `text` into a fixed field with its terminator, cut where a
// character ends: half a surrogate pair would show as junk.
template <size_t N>
void CopyField(std::u16string_view text, win::WCHAR (&out)[N]) {
  // One unit is left for the terminator. With N = 4, "ab" plus a surrogate pair needs 4 units and
  // 3 are free, so "ab" is kept and the terminator goes to out[2].
  const std::u16string_view kept = platform::base::TruncateUTF16AtCodePoint(text, N - 1);
  std::copy_n(kept.begin(), kept.size(), out);
  out[kept.size()] = 0;
}

// Widens byte by byte, which is right for ASCII such as the window class name, but does not decode
// UTF-8.
std::u16string Wide(std::string_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

ModifierFlags ReadModifierFlags() {
  // WndProc reads the keys while it handles the message and sends the result along with the task,
  // because the keys may be up again when the task runs. Shift and Ctrl together give 2 | 4 = 6.
  ModifierFlags flags = 0;
  if (KeyDown(win::VK_SHIFT)) flags |= kTrayModifierShift;
  if (KeyDown(win::VK_CONTROL)) flags |= kTrayModifierControl;
  if (KeyDown(win::VK_MENU)) flags |= kTrayModifierAlt;
  if (KeyDown(win::VK_LWIN) || KeyDown(win::VK_RWIN)) flags |= kTrayModifierWindows;
  return flags;
}

// ---- TrayHoverTracker -----------------------------------------------------------------

TrayHoverTracker::TrayHoverTracker() = default;
TrayHoverTracker::~TrayHoverTracker() { timer_.Stop(); }

void TrayHoverTracker::OnMouseMove(ShellNotifyIcon* icon) {
  const Point cursor = CursorPositionDIP();
  // A move handled after the pointer has left must not start a hover. Bounds the system cannot
  // tell are empty, so they start none either.
  if (!RectContains(icon->GetBounds(), cursor)) return;
  ShellNotifyIcon* hovered = hovered_.get();
  if (hovered && hovered->icon_id() != icon->icon_id()) EndHover();
  // While the timer runs, the hover has already been announced. Coming from another icon, EndHover
  // has just stopped the timer, so the new icon is announced below.
  if (timer_.IsRunning()) return;
  NotifyEntered(icon);
  StartTracking(icon);
}

void TrayHoverTracker::NotifyEntered(ShellNotifyIcon* icon) {
  PostUiTask(platform::base::BindOnce(
      [](WeakPtr<ShellNotifyIcon> icon, ModifierFlags modifiers) {
        if (icon) icon->NotifyMouseEntered(CursorPositionDIP(), modifiers);
      },
      icon->GetWeakPtr(), ReadModifierFlags()));
}

void TrayHoverTracker::StartTracking(ShellNotifyIcon* icon) {
  hovered_ = icon->GetWeakPtr();
  // WndProc gets no event for the pointer leaving an icon, so the timer compares the cursor with
  // the icon's bounds until it is outside.
  timer_.Start(kCheckPeriod, platform::base::BindRepeating(&TrayHoverTracker::CheckCursor,
                                                           weak_factory_.GetWeakPtr()));
}

void TrayHoverTracker::CheckCursor() {
  ShellNotifyIcon* icon = hovered_.get();
  if (!icon) return;
  if (!RectContains(icon->GetBounds(), CursorPositionDIP())) EndHover();
}

void TrayHoverTracker::EndHover() {
  timer_.Stop();
  // The icon may be going: the task then finds it gone.
  PostUiTask(platform::base::BindOnce(
      [](WeakPtr<ShellNotifyIcon> icon, ModifierFlags modifiers) {
        if (icon) icon->NotifyMouseExited(CursorPositionDIP(), modifiers);
      },
      hovered_, ReadModifierFlags()));
}

// ---- TrayMessageWindow ----------------------------------------------------------------

TrayMessageWindow* TrayMessageWindow::Get() {
  // Made on first use and then shared by the icons created later.
  if (!g_window) g_window = new TrayMessageWindow();
  return g_window;
}

TrayMessageWindow* TrayMessageWindow::GetIfExists() { return g_window; }

void TrayMessageWindow::DestroyForTesting() {
  delete g_window;
  g_window = nullptr;
}

TrayMessageWindow::TrayMessageWindow() {
  const std::u16string class_name = Wide(kTrayWindowClassName);
  win::WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &TrayMessageWindow::WndProcStatic;
  instance_ = win::GetModuleHandleW(nullptr);
  window_class.hInstance = instance_;
  window_class.lpszClassName = class_name.c_str();
  atom_ = win::RegisterClassExW(&window_class);
  // Without its window no icon could ever hear of the user.
  CHECK(atom_) << "cannot register the notification icons' window class";
  taskbar_created_message_ = win::RegisterWindowMessageW(win::kTaskbarCreatedMessageName);
  // A top-level pop-up, never shown, so that it gets the shell's broadcast
  // (a message-only window would not).
  hwnd_ = win::CreateWindowExW(0, class_name.c_str(), nullptr, win::WS_POPUP, 0, 0, 0, 0, nullptr,
                               nullptr, instance_, nullptr);
  CHECK(hwnd_) << "cannot create the notification icons' window";
  // Messages sent during CreateWindowExW come before this line, find no object and get the default
  // handling in WndProcStatic.
  win::SetWindowLongPtrW(hwnd_, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(this));
  hover_tracker_ = std::make_unique<TrayHoverTracker>();
}

TrayMessageWindow::~TrayMessageWindow() {
  if (hwnd_) {
    // Cleared first, so the messages sent by DestroyWindow no longer reach an object being
    // destroyed. The window goes before its class, since Windows does not unregister a class that
    // still has windows.
    win::SetWindowLongPtrW(hwnd_, win::GWLP_USERDATA, 0);
    win::DestroyWindow(hwnd_);
  }
  const std::u16string class_name = Wide(kTrayWindowClassName);
  win::UnregisterClassW(class_name.c_str(), instance_);
  // Each destruction takes its icon out of the list.
  while (!icons_.empty()) delete icons_.front();
  // Reset after the icons, because RemoveIcon asks the tracker which icon is hovered.
  hover_tracker_.reset();
}

std::unique_ptr<ShellNotifyIcon> TrayMessageWindow::CreateNotifyIcon(
    const std::optional<win::GUID>& guid) {
  // A duplicate is logged, and the icon is created all the same.
  if (guid) {
    for (ShellNotifyIcon* icon : icons_)
      if (icon->guid() == *guid) LOG(WARNING) << kTrayDuplicateGuidWarning;
  }
  // Ids start at 3 and are never used twice.
  const win::UINT id = static_cast<win::UINT>(next_icon_counter_ + 2);
  ++next_icon_counter_;
  auto icon = std::make_unique<ShellNotifyIcon>(this, id, hwnd_, kCallbackMessage,
                                                guid.value_or(win::GUID{}));
  // A plain pointer: the caller owns the icon, and the icon's destructor takes this entry out
  // through RemoveIcon.
  icons_.push_back(icon.get());
  return icon;
}

void TrayMessageWindow::RemoveIcon(ShellNotifyIcon* icon) {
  ShellNotifyIcon* hovered = hover_tracker_ ? hover_tracker_->hovered() : nullptr;
  if (hovered && hovered->icon_id() == icon->icon_id()) hover_tracker_->EndHover();
  icons_.erase(std::remove(icons_.begin(), icons_.end(), icon), icons_.end());
}

ShellNotifyIcon* TrayMessageWindow::FindIcon(win::UINT id) const {
  for (ShellNotifyIcon* icon : icons_)
    if (icon->icon_id() == id) return icon;
  return nullptr;
}

win::LRESULT TrayMessageWindow::WndProcStatic(win::HWND hwnd, win::UINT message,
                                              win::WPARAM w_param, win::LPARAM l_param) {
  auto* self = reinterpret_cast<TrayMessageWindow*>(win::GetWindowLongPtrW(hwnd, win::GWLP_USERDATA));
  if (!self) return win::DefWindowProcW(hwnd, message, w_param, l_param);
  return self->WndProc(hwnd, message, w_param, l_param);
}

win::LRESULT TrayMessageWindow::WndProc(win::HWND hwnd, win::UINT message, win::WPARAM w_param,
                                        win::LPARAM l_param) {
  // The shell broadcasts this message when the taskbar is created anew, as after a restart of
  // Explorer, and the icons must then be added again. If registering the message failed, its id is
  // 0 and would match WM_NULL without the second test.
  if (message == taskbar_created_message_ && taskbar_created_message_ != 0) {
    // An icon may not go while others are added again, but copy anyway.
    std::vector<ShellNotifyIcon*> icons = icons_;
    for (ShellNotifyIcon* icon : icons) icon->ResetIcon();
    return 1;
  }
  if (message != kCallbackMessage) return win::DefWindowProcW(hwnd, message, w_param, l_param);

  // In the message layout used here, w_param carries the id the icon was added with and l_param
  // the event.
  ShellNotifyIcon* icon = FindIcon(static_cast<win::UINT>(w_param));
  // Messages for an icon that is gone are swallowed.
  if (!icon) return 1;
  const auto event = static_cast<win::UINT>(l_param);
  // Serves the balloon events, whose notifiers take no arguments. The weak pointer is tested in
  // the task, since the icon may be destroyed before it runs.
  auto post = [&](void (TrayIconBase::*notify)()) {
    PostUiTask(platform::base::BindOnce(
        [](WeakPtr<ShellNotifyIcon> icon, void (TrayIconBase::*notify)()) {
          if (icon) (icon.get()->*notify)();
        },
        icon->GetWeakPtr(), notify));
  };
  switch (event) {
    case win::NIN_BALLOONSHOW:
      post(&TrayIconBase::NotifyBalloonShow);
      return 1;
    case win::NIN_BALLOONTIMEOUT:
      post(&TrayIconBase::NotifyBalloonClosed);
      return 1;
    case win::NIN_BALLOONUSERCLICK:
      post(&TrayIconBase::NotifyBalloonClicked);
      return 1;
    case win::WM_MOUSEMOVE:
      // Called before the move is posted, so observers hear of the entry before the first
      // movement.
      hover_tracker_->OnMouseMove(icon);
      PostUiTask(platform::base::BindOnce(
          [](WeakPtr<ShellNotifyIcon> icon, ModifierFlags modifiers) {
            if (icon) icon->HandleMouseMoved(modifiers);
          },
          icon->GetWeakPtr(), ReadModifierFlags()));
      return 1;
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONDBLCLK:
    case win::WM_MBUTTONDOWN:
    case win::WM_MBUTTONDBLCLK:
    case win::WM_CONTEXTMENU: {
      // HandleClickEvent tells the events apart by these three flags. A right press and
      // WM_CONTEXTMENU set none of them, a right double click sets just double_click, and a middle
      // double click counts as a plain middle click.
      const bool left = event == win::WM_LBUTTONDOWN || event == win::WM_LBUTTONDBLCLK;
      const bool double_click = event == win::WM_LBUTTONDBLCLK || event == win::WM_RBUTTONDBLCLK;
      const bool middle = event == win::WM_MBUTTONDOWN || event == win::WM_MBUTTONDBLCLK;
      PostUiTask(platform::base::BindOnce(
          [](WeakPtr<ShellNotifyIcon> icon, ModifierFlags modifiers, bool left, bool double_click,
             bool middle) {
            if (icon) icon->HandleClickEvent(modifiers, left, double_click, middle);
          },
          icon->GetWeakPtr(), ReadModifierFlags(), left, double_click, middle));
      return 1;
    }
    default:
      return win::DefWindowProcW(hwnd, message, w_param, l_param);
  }
}

// ---- ShellNotifyIcon --------------------------------------------------------------------

ShellNotifyIcon::ShellNotifyIcon(TrayMessageWindow* host, win::UINT icon_id, win::HWND window,
                                 win::UINT message, const win::GUID& guid)
    : host_(host), icon_id_(icon_id), window_(window), message_id_(message), guid_(guid) {
  // Must be set before InitNotifyIconData reads it. CreateNotifyIcon passes a default GUID to mean
  // none.
  has_guid_ = !(guid_ == win::GUID{});
  win::NOTIFYICONDATAW data;
  InitNotifyIconData(&data);
  data.uFlags |= win::NIF_MESSAGE;
  data.uCallbackMessage = message_id_;
  // A refusal is logged and the object lives on; ResetIcon tries to add it again when the taskbar
  // is recreated.
  if (!win::Shell_NotifyIconW(win::NIM_ADD, &data)) LOG(WARNING) << kTrayAddFailedWarning;
}

ShellNotifyIcon::~ShellNotifyIcon() {
  // Must come before the weak pointers are invalidated: RemoveIcon recognizes a hover on this icon
  // through one of them. Otherwise the hover timer would keep running, and OnMouseMove would not
  // announce the next icon.
  host_->RemoveIcon(this);
  win::NOTIFYICONDATAW data;
  InitNotifyIconData(&data);
  win::Shell_NotifyIconW(win::NIM_DELETE, &data);
  // Tasks posted for this icon find it gone from here on.
  weak_factory_.InvalidateWeakPtrs();
  menu_runner_.reset();
  menu_model_ = nullptr;
  if (icon_) win::DestroyIcon(icon_);
  icon_ = nullptr;
  host_ = nullptr;
}

// Fills in what identifies the icon to the shell: its window and id, and the GUID if it has one.
// Callers add their flags with |=, because a plain assignment would drop NIF_GUID.
void ShellNotifyIcon::InitNotifyIconData(win::NOTIFYICONDATAW* data) const {
  *data = win::NOTIFYICONDATAW{};
  data->cbSize = sizeof(win::NOTIFYICONDATAW);
  data->hWnd = window_;
  data->uID = icon_id_;
  if (has_guid_) {
    data->uFlags |= win::NIF_GUID;
    data->guidItem = guid_;
  }
}

void ShellNotifyIcon::ResetIcon() {
  win::NOTIFYICONDATAW data;
  InitNotifyIconData(&data);
  // The result is ignored, since a new taskbar may not know the icon at all.
  win::Shell_NotifyIconW(win::NIM_DELETE, &data);
  InitNotifyIconData(&data);
  data.uFlags |= win::NIF_MESSAGE;
  data.uCallbackMessage = message_id_;
  // Uses the copy made by SetImage, because the handle the caller passed then may be gone by now.
  if (icon_) {
    data.uFlags |= win::NIF_ICON;
    data.hIcon = icon_;
  }
  if (!win::Shell_NotifyIconW(win::NIM_ADD, &data)) LOG(WARNING) << kTrayReAddFailedWarning;
}

void ShellNotifyIcon::SetImage(win::HICON image) {
  if (icon_) win::DestroyIcon(icon_);
  // The copy is kept for ResetIcon. A null image leaves no copy, and the icon is then added again
  // without a picture.
  icon_ = image ? win::CopyIcon(image) : nullptr;
  win::NOTIFYICONDATAW data;
  InitNotifyIconData(&data);
  data.uFlags |= win::NIF_ICON;
  data.hIcon = image;
  if (!win::Shell_NotifyIconW(win::NIM_MODIFY, &data)) LOG(WARNING) << kTraySetImageFailedWarning;
}

void ShellNotifyIcon::SetToolTip(const std::string& tool_tip) {
  win::NOTIFYICONDATAW data;
  InitNotifyIconData(&data);
  // NIM_MODIFY changes just the fields whose flags are set, so the image stays as it is.
  data.uFlags |= win::NIF_TIP;
  CopyField(platform::base::UTF8ToUTF16(tool_tip), data.szTip);
  if (!win::Shell_NotifyIconW(win::NIM_MODIFY, &data))
    LOG(WARNING) << kTraySetToolTipFailedWarning;
}

void ShellNotifyIcon::DisplayBalloon(const BalloonOptions& options) {
  win::NOTIFYICONDATAW data;
  InitNotifyIconData(&data);
  data.uFlags |= win::NIF_INFO;
  CopyField(options.title, data.szInfoTitle);
  CopyField(options.content, data.szInfo);
  data.uTimeout = 0;
  data.hBalloonIcon = options.icon;
  // The enum values equal the shell's NIIF icon codes, so the cast is enough. The options are then
  // added as bits: kWarning with a large icon gives 0x02 | 0x20 = 0x22.
  data.dwInfoFlags = static_cast<win::DWORD>(options.icon_kind);
  if (options.large_icon) data.dwInfoFlags |= win::NIIF_LARGE_ICON;
  if (options.no_sound) data.dwInfoFlags |= win::NIIF_NOSOUND;
  if (options.respect_quiet_time) data.dwInfoFlags |= win::NIIF_RESPECT_QUIET_TIME;
  if (!win::Shell_NotifyIconW(win::NIM_MODIFY, &data)) LOG(WARNING) << kTrayBalloonFailedWarning;
}

void ShellNotifyIcon::RemoveBalloon() {
  win::NOTIFYICONDATAW data;
  InitNotifyIconData(&data);
  // NIF_INFO with the text left zeroed tells the shell to take the balloon down.
  data.uFlags |= win::NIF_INFO;
  if (!win::Shell_NotifyIconW(win::NIM_MODIFY, &data))
    LOG(WARNING) << kTrayRemoveBalloonFailedWarning;
}

void ShellNotifyIcon::Focus() {
  win::NOTIFYICONDATAW data;
  InitNotifyIconData(&data);
  // NIM_SETFOCUS hands the keyboard focus back to the notification area.
  if (!win::Shell_NotifyIconW(win::NIM_SETFOCUS, &data)) LOG(WARNING) << kTrayFocusFailedWarning;
}

Rect ShellNotifyIcon::GetBounds() {
  win::NOTIFYICONIDENTIFIER identifier{};
  identifier.cbSize = sizeof(identifier);
  identifier.hWnd = window_;
  identifier.uID = icon_id_;
  if (has_guid_) identifier.guidItem = guid_;
  win::RECT rect{};
  // A failed call leaves the rectangle empty: the system cannot tell.
  win::Shell_NotifyIconGetRect(&identifier, &rect);
  if (rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0) return Rect();
  // The shell gives edges in pixels and Rect takes a size: left 1800 and right 1824 make a width
  // of 24.
  const Rect pixels(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  return platform::ui::Screen::GetScreen()->ScreenToDIPRect(pixels);
}

void ShellNotifyIcon::PopUpContextMenu(const Point& position, WeakPtr<AppMenuModel> menu) {
  if (!menu && !menu_model_) return;
  // Windows closes a pop-up menu on a click elsewhere only if its owner is in the foreground, so
  // no menu opens when this is refused.
  if (!win::SetForegroundWindow(window_)) return;
  // A menu still open is cancelled before its runner is replaced below.
  CloseContextMenu();
  // The point (0, 0) stands for the cursor, so a menu cannot be asked for at exactly that spot.
  const Point at = position == Point() ? CursorPositionDIP() : position;
  AppMenuModel* model = menu ? menu.get() : menu_model_;
  menu_runner_ = std::make_unique<platform::views::MenuRunner>(
      model, platform::views::MenuRunner::kHasMnemonics, platform::base::RepeatingClosure());
  menu_runner_->RunMenuAt(nullptr, nullptr, Rect(at, platform::ui::Size()),
                          platform::views::MenuAnchorPosition::kTopLeft, kMouseMenuSource);
}

void ShellNotifyIcon::CloseContextMenu() {
  if (menu_runner_ && menu_runner_->IsRunning()) menu_runner_->Cancel();
}

void ShellNotifyIcon::HandleClickEvent(ModifierFlags modifiers, bool left, bool double_click,
                                       bool middle) {
  // Read before observers are told, as one of them may destroy the icon; for the same reason
  // nothing follows the notifier calls. A left double click arrives as a press and then a double
  // click, so OnClicked comes before OnDoubleClicked. A right double click matches no branch and
  // is dropped.
  const Rect bounds = GetBounds();
  if (left && double_click) {
    NotifyDoubleClicked(bounds, modifiers);
  } else if (left) {
    NotifyClicked(bounds, CursorPositionDIP(), modifiers);
  } else if (middle) {
    NotifyMiddleClicked(bounds, modifiers);
  } else if (!double_click) {
    // The right button or the menu key: the icon's own menu when it has
    // one, and then no right-click notification.
    if (menu_model_)
      PopUpContextMenu(Point(), menu_model_->GetWeakPtr());
    else
      NotifyRightClicked(bounds, modifiers);
  }
}

void ShellNotifyIcon::HandleMouseMoved(ModifierFlags modifiers) {
  const Point cursor = CursorPositionDIP();
  // Tested again because the task runs after the message, when the pointer may have left. The
  // cursor is the current one, while the modifiers date from the message.
  if (RectContains(GetBounds(), cursor)) NotifyMouseMoved(cursor, modifiers);
}

std::unique_ptr<TrayIconBase> CreateTrayIcon(const std::optional<win::GUID>& guid) {
  // The first call also creates the hidden window. The caller owns the icon, and destroying it
  // takes it out of the notification area.
  return TrayMessageWindow::Get()->CreateNotifyIcon(guid);
}

}  // namespace brivanel
