// Message boxes on the system's task dialog: modal ones, asynchronous ones
// on a dialog thread of their own (closable by their id while open), and
// the error box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/records/message_box_options.h"
#include "platform/base/callback.h"
#include "platform/win/dialogs.h"

namespace brivanel {

struct MessageBoxResult {
  int32_t button = 0;
  bool checkbox_checked = false;
};

// Where an asynchronous box's window is, for closing it by id: its handle,
// or one of the marks below. Read and written under one process-wide lock.
struct MessageBoxHandleCell {
  static constexpr intptr_t kNoWindowYet = -1;
  static constexpr intptr_t kCloseOnCreation = -2;
  intptr_t value = kNoWindowYet;
};

// Modal on the calling thread; never entered in the registry of open boxes,
// whatever its id.
MessageBoxResult ShowMessageBoxSync(const MessageBoxOptions& options);
// Runs `callback` with (button, checkbox state) on this thread once the box
// has closed. A box with an id first closes a box open under that id.
void StartMessageBox(const MessageBoxOptions& options,
                     platform::base::OnceCallback<void(int32_t, bool)> callback);
// Closes the asynchronous box open under `id`; logs one error when none is.
void CloseMessageBoxById(int32_t id);
void ShowErrorBox(const std::u16string& heading, const std::u16string& content);

MessageBoxResult RunMessageBox(const MessageBoxOptions& options, platform::win::HWND owner,
                               MessageBoxHandleCell* cell);
MessageBoxResult ShowTaskDialog(platform::win::HWND owner, int32_t type,
                                const std::vector<std::u16string>& buttons, int32_t default_button,
                                int32_t cancel_button, bool plain_buttons,
                                const std::u16string& title, const std::u16string& message,
                                const std::u16string& detail,
                                const std::u16string& checkbox_label, bool checkbox_checked,
                                const platform::ui::MultiScaleImage& icon,
                                MessageBoxHandleCell* cell);

}  // namespace brivanel
