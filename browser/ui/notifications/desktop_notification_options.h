// What one desktop notification shows: a plain record filled by whoever
// asks for a notification (the script object, the page service) and read
// by the platform presenter. Fields a platform does not use are carried
// without effect.
#pragma once

#include <string>
#include <vector>

#include "platform/base/url.h"
#include "platform/ui/image.h"

namespace brivanel {

// One action offered with a notification.
struct NotificationAction {
  std::u16string type;
  std::u16string text;

  bool operator==(const NotificationAction&) const = default;
};

struct DesktopNotificationOptions {
  std::u16string title;
  std::u16string subtitle;
  std::u16string body;
  // Given by a web page; empty for the application's own.
  std::string tag;
  bool silent = false;
  // Where the icon came from; may be empty.
  platform::base::Url icon_url;
  // May be empty.
  platform::ui::Bitmap icon;
  bool has_reply = false;
  // Exactly "never" asks for a notification that stays until the user
  // acts; anything else is the platform's default.
  std::u16string timeout_type;
  std::u16string reply_placeholder;
  std::u16string sound;
  std::u16string urgency;
  std::vector<NotificationAction> actions;
  std::u16string close_button_text;
  // A complete platform notification document from the application.
  std::u16string toast_xml;
};

}  // namespace brivanel
