// The settings of one message box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/image.h"

namespace brivanel {

// The browser's native window; opaque at this layer.
class HostWindow;

struct MessageBoxOptions {
  // Not owned; null for a box of its own.
  HostWindow* parent_window = nullptr;
  int32_t type = 0;
  std::vector<std::string> buttons;
  // Identifies the box so that it can be closed from script.
  std::optional<int32_t> id;
  // The button chosen by Enter; -1: the box picks one.
  int32_t default_id = -1;
  // The button whose index a dismissed box answers with.
  int32_t cancel_id = 0;
  // The custom buttons are plain buttons rather than command links.
  bool no_link = false;
  std::string title;
  std::string message;
  std::string detail;
  std::string checkbox_label;
  bool checkbox_checked = false;
  platform::ui::MultiScaleImage icon;
  // The width of the message text; 0: the box's own choice.
  int32_t text_width = 0;
};

}  // namespace brivanel
