/*
 * Shows message boxes through the system's task dialog and turns the button pressed back into an
 * index of the caller's button list. The synchronous, asynchronous and error paths all end in
 * ShowTaskDialog, which blocks its thread until the box closes. An asynchronous box runs on a
 * dialog thread and shares a handle cell with the UI thread: the dialog's creation callback stores
 * the window there, and CloseMessageBoxById reads it or leaves a mark for a window that does not
 * exist yet. The registry of ids belongs to the UI thread, while the cell values are guarded by
 * one lock.
 */
#include "browser/win/message_box.h"

#include <map>
#include <memory>
#include <mutex>

#include "browser/app_lifecycle.h"
#include "browser/win/dialog_names.h"
#include "browser/win/file_dialogs.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/win/gdi.h"
#include "platform/win/shim.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace win = platform::win;

// Guards every cell's value: the UI thread closes, dialog threads record
// their windows.
std::mutex& CellLock() {
  // Allocated once and never deleted, so a dialog thread still running at process exit does not
  // meet a destroyed mutex.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// The open asynchronous boxes by id (UI thread only). Each box owns its
// cell; the entry names the cell of the box holding the id now.
std::map<int32_t, std::shared_ptr<MessageBoxHandleCell>>& Registry() {
  static auto* registry = new std::map<int32_t, std::shared_ptr<MessageBoxHandleCell>>;
  return *registry;
}

// Called by the dialog on the thread that shows it, with the cell's address as its data; it acts
// on the creation notice and ignores the others.
win::HRESULT OnNotification(win::HWND hwnd, win::UINT notification, win::WPARAM, win::LPARAM,
                            win::LONG_PTR data) {
  if (notification != win::TDN_CREATED) return win::S_OK;
  auto* cell = reinterpret_cast<MessageBoxHandleCell*>(data);
  bool close = false;
  {
    // Checking and storing under one lock settles the race with CloseMessageBoxById. If the close
    // request came first, the mark is found here and the box closes at once; if it comes later, it
    // finds the handle stored here.
    std::lock_guard lock(CellLock());
    if (cell->value == MessageBoxHandleCell::kNoWindowYet)
      cell->value = reinterpret_cast<intptr_t>(hwnd);
    else if (cell->value == MessageBoxHandleCell::kCloseOnCreation)
      close = true;
  }
  if (close) win::PostMessageW(hwnd, win::WM_CLOSE, 0, 0);
  return win::S_OK;
}

// Labels must be in lower case, since they are compared with lowered button texts. `flag` asks the
// dialog for the button, and `id` is what the dialog reports when it is pressed.
const struct {
  std::u16string_view label;
  win::DWORD flag;
  int32_t id;
} kStandardButtons[] = {
    {u"ok", win::TDCBF_OK_BUTTON, win::IDOK},
    {u"yes", win::TDCBF_YES_BUTTON, win::IDYES},
    {u"no", win::TDCBF_NO_BUTTON, win::IDNO},
    {u"cancel", win::TDCBF_CANCEL_BUTTON, win::IDCANCEL},
    {u"retry", win::TDCBF_RETRY_BUTTON, win::IDRETRY},
    {u"close", win::TDCBF_CLOSE_BUTTON, win::IDCLOSE},
};

// Box types 1 to 4: information, warning, error, question (which Windows
// has no icon for but information).
constexpr uint16_t kTypeIcons[4] = {win::TD_INFORMATION_ICON, win::TD_WARNING_ICON,
                                    win::TD_ERROR_ICON, win::TD_INFORMATION_ICON};

std::u16string AsciiLower(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

// The icon from the image's bitmap nearest scale 1; made and freed on the
// shim's thread.
win::HICON MakeIcon(const platform::ui::MultiScaleImage& image) {
  // A missing, empty or oversized bitmap gives a null icon, and the caller then falls back to the
  // icon of the box type.
  const platform::ui::ImageRepresentation* rep = image.GetNearest(1.0f);
  if (!rep || rep->bitmap.empty()) return nullptr;
  const auto& bitmap = rep->bitmap;
  const int32_t width = static_cast<int32_t>(bitmap.width());
  const int32_t height = static_cast<int32_t>(bitmap.height());
  if (width > win::kMaxGdiBitmapSide || height > win::kMaxGdiBitmapSide) return nullptr;
  // Widening before the multiplication keeps the product from being computed in 32 bits.
  std::vector<uint32_t> colour(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < colour.size(); ++i) colour[i] = bitmap.ArgbAt(i);
  win::HICON icon = nullptr;
  win::RunOnUiThreadAndWait([&] {
    win::HBITMAP mask = win::CreateBitmap(width, height, 1, 1, nullptr);
    win::HBITMAP colours = win::CreateBitmap(width, height, 1, 32, colour.data());
    win::ICONINFO info{win::TRUE, 0, 0, mask, colours};
    // The system copies both bitmaps into the icon, so they can be deleted right afterwards,
    // whether or not the icon was made.
    if (mask && colours) icon = win::CreateIconIndirect(&info);
    if (mask) win::DeleteObject(mask);
    if (colours) win::DeleteObject(colours);
  });
  return icon;
}

}  // namespace

MessageBoxResult ShowTaskDialog(win::HWND owner, int32_t type,
                                const std::vector<std::u16string>& buttons, int32_t default_button,
                                int32_t cancel_button, bool plain_buttons,
                                const std::u16string& title, const std::u16string& message,
                                const std::u16string& detail, const std::u16string& checkbox_label,
                                bool checkbox_checked, const platform::ui::MultiScaleImage& icon,
                                MessageBoxHandleCell* cell) {
  win::TASKDIALOGCONFIG config;
  config.dwFlags = win::TDF_SIZE_TO_CONTENT | win::TDF_ALLOW_DIALOG_CANCELLATION;
  config.hwndParent = owner;
  if (default_button > 0) config.nDefaultButton = default_button + 100;
  config.pszWindowTitle = title;
  if (title.empty())
    config.pszWindowTitle = base::UTF8ToUTF16(AppLifecycle::Get() ? AppLifecycle::Get()->GetName()
                                                                   : std::string());
  // A usable image wins over the type's icon. Types outside 1 to 4 without an image show no icon.
  win::HICON hicon = icon.empty() ? nullptr : MakeIcon(icon);
  if (hicon) {
    config.hMainIcon = hicon;
    config.dwFlags |= win::TDF_USE_HICON_MAIN;
  } else if (type >= 1 && type <= 4) {
    config.pszMainIcon = kTypeIcons[type - 1];
  }
  // With a detail text the message moves up to be the heading and the detail becomes the body;
  // without one the message itself is the body.
  if (!detail.empty()) {
    config.pszMainInstruction = message;
    config.pszContent = detail;
  } else {
    config.pszContent = message;
  }
  if (!checkbox_label.empty()) {
    config.pszVerificationText = checkbox_label;
    if (checkbox_checked) config.dwFlags |= win::TDF_VERIFICATION_FLAG_CHECKED;
  }
  // System id -> index, for the labels shown as standard buttons.
  std::map<int32_t, int32_t> standard;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const int32_t index = static_cast<int32_t>(i);
    bool matched = false;
    if (!plain_buttons) {
      const std::u16string lower = AsciiLower(buttons[i]);
      for (const auto& entry : kStandardButtons) {
        if (lower != entry.label) continue;
        config.dwCommonButtons |= entry.flag;
        // If two labels match the same entry, such as "OK" and "ok", the dialog shows one button
        // and emplace keeps the first index.
        standard.emplace(entry.id, index);
        matched = true;
        break;
      }
    }
    // Custom buttons get the id 100 plus their index, clear of the small system ids. For
    // {"Cancel", "Save"} without plain buttons, "Cancel" becomes the standard button mapped to 0
    // and "Save" gets the id 101.
    if (!matched) config.pButtons.push_back({100 + index, buttons[i]});
  }
  if (!config.pButtons.empty() && !plain_buttons) config.dwFlags |= win::TDF_USE_COMMAND_LINKS;
  if (cell) {
    config.pfCallback = &OnNotification;
    config.lpCallbackData = reinterpret_cast<win::LONG_PTR>(cell);
  }
  int32_t pressed = 0;
  win::BOOL checked = win::FALSE;
  // A dialog that could not be shown is answered like a dismissed one: id 0 matches no button, so
  // the result is `cancel_button`.
  if (win::TaskDialogIndirect(&config, &pressed, nullptr, &checked) != win::S_OK) {
    pressed = 0;
    checked = win::FALSE;
  }
  MessageBoxResult result;
  // Standard ids are looked up first, then custom ids are reduced by 100, so 101 gives 1. Escape
  // or a posted WM_CLOSE reports IDCANCEL, which gives the index of a standard "Cancel" button if
  // there is one and `cancel_button` otherwise.
  auto it = standard.find(pressed);
  if (it != standard.end())
    result.button = it->second;
  else if (pressed >= 100)
    result.button = pressed - 100;
  else
    result.button = cancel_button;
  result.checkbox_checked = checked != win::FALSE;
  // The dialog uses the icon while it is open, so it is destroyed only after the call has
  // returned, on the same thread that made it.
  if (hicon) win::RunOnUiThreadAndWait([hicon] { win::DestroyIcon(hicon); });
  return result;
}

MessageBoxResult RunMessageBox(const MessageBoxOptions& options, win::HWND owner,
                               MessageBoxHandleCell* cell) {
  std::vector<std::u16string> buttons;
  buttons.reserve(options.buttons.size());
  for (const std::string& label : options.buttons) buttons.push_back(base::UTF8ToUTF16(label));
  return ShowTaskDialog(owner, options.type, buttons, options.default_id, options.cancel_id,
                        options.no_link, base::UTF8ToUTF16(options.title),
                        base::UTF8ToUTF16(options.message), base::UTF8ToUTF16(options.detail),
                        base::UTF8ToUTF16(options.checkbox_label), options.checkbox_checked,
                        options.icon, cell);
}

MessageBoxResult ShowMessageBoxSync(const MessageBoxOptions& options) {
  // Without a cell no creation callback is installed, so CloseMessageBoxById cannot reach this
  // box.
  return RunMessageBox(options, OwnerWindowHandle(options.parent_window), nullptr);
}

void StartMessageBox(const MessageBoxOptions& options,
                     base::OnceCallback<void(int32_t, bool)> callback) {
  std::shared_ptr<MessageBoxHandleCell> cell;
  if (options.id) {
    const int32_t id = *options.id;
    // The earlier box is told to close before its entry is replaced, because afterwards its cell
    // could no longer be found by id. Its own reply still runs and reports its result.
    if (Registry().count(id)) CloseMessageBoxById(id);
    cell = std::make_shared<MessageBoxHandleCell>();
    Registry()[id] = cell;
  }
  // Resolved on the calling thread, so the dialog thread receives a plain window handle.
  const win::HWND owner = OwnerWindowHandle(options.parent_window);
  PostDialogTaskAndReply<MessageBoxResult>(
      base::BindOnce(
          [](MessageBoxOptions options, win::HWND owner,
             std::shared_ptr<MessageBoxHandleCell> cell) {
            // The raw pointer is valid for the whole dialog because the lambda's own shared
            // pointer holds the cell, even after the registry entry has been replaced.
            return RunMessageBox(options, owner, cell.get());
          },
          options, owner, cell),
      base::BindOnce(
          [](std::optional<int32_t> id, std::shared_ptr<MessageBoxHandleCell> cell,
             base::OnceCallback<void(int32_t, bool)> callback, MessageBoxResult result) {
            // Only while the id still names this box: a later box under the
            // same id keeps its entry.
            if (id) {
              auto it = Registry().find(*id);
              if (it != Registry().end() && it->second == cell) Registry().erase(it);
            }
            std::move(callback).Run(result.button, result.checkbox_checked);
          },
          options.id, cell, std::move(callback)));
}

// The entry stays in the registry after a close request; the reply in StartMessageBox removes it
// once the box has ended.
void CloseMessageBoxById(int32_t id) {
  auto it = Registry().find(id);
  if (it == Registry().end()) {
    LOG(ERROR) << kNoMessageBoxWithIdError;
    return;
  }
  win::HWND hwnd = nullptr;
  {
    // A box without a window is marked to close on creation, one already marked is left alone, and
    // otherwise the stored value is the window to close. The message is posted after the lock is
    // released.
    std::lock_guard lock(CellLock());
    MessageBoxHandleCell& cell = *it->second;
    if (cell.value == MessageBoxHandleCell::kNoWindowYet)
      cell.value = MessageBoxHandleCell::kCloseOnCreation;
    else if (cell.value != MessageBoxHandleCell::kCloseOnCreation)
      hwnd = reinterpret_cast<win::HWND>(cell.value);
  }
  if (hwnd) win::PostMessageW(hwnd, win::WM_CLOSE, 0, 0);
}

void ShowErrorBox(const std::u16string& heading, const std::u16string& content) {
  // Type 3 selects the error icon at index 2 of kTypeIcons. With no buttons given, the dialog
  // supplies its own OK button, and the result is dropped.
  ShowTaskDialog(nullptr, 3, {}, -1, 0, false, base::UTF8ToUTF16(kErrorBoxTitle), heading, content,
                 u"", false, platform::ui::MultiScaleImage(), nullptr);
}

}  // namespace brivanel
