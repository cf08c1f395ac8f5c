// Fixed texts of the Windows side of the host window: the application
// command names, the assistive-software probe and the tree host's content
// window. Every user reads them from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace brivanel {

// The names of the Windows application commands APPCOMMAND_BROWSER_BACKWARD
// (1) to APPCOMMAND_DELETE (53), index = command - 1.
inline constexpr std::array<std::string_view, 53> kAppCommandNames{
    "browser-backward",
    "browser-forward",
    "browser-refresh",
    "browser-stop",
    "browser-search",
    "browser-favorites",
    "browser-home",
    "volume-mute",
    "volume-down",
    "volume-up",
    "media-nexttrack",
    "media-previoustrack",
    "media-stop",
    "media-play-pause",
    "launch-mail",
    "launch-media-select",
    "launch-app1",
    "launch-app2",
    "bass-down",
    "bass-boost",
    "bass-up",
    "treble-down",
    "treble-up",
    "microphone-volume-mute",
    "microphone-volume-down",
    "microphone-volume-up",
    "help",
    "find",
    "new",
    "open",
    "close",
    "save",
    "print",
    "undo",
    "redo",
    "copy",
    "cut",
    "paste",
    "reply-to-mail",
    "forward-mail",
    "send-mail",
    "spell-check",
    "dictate-or-command-control",
    "mic-on-off-toggle",
    "correction-list",
    "media-play",
    "media-pause",
    "media-record",
    "media-fast-forward",
    "media-rewind",
    "media-channel-up",
    "media-channel-down",
    "delete",
};
// APPCOMMAND_CLOSE (31) is the window's close event name.
inline constexpr std::string_view kAppCommandCloseName = kAppCommandNames[30];
static_assert(kAppCommandCloseName.size() == 5);
// Every other command id.
inline constexpr std::string_view kAppCommandUnknownName = "unknown";

constexpr bool AppCommandNamesAreDistinct() {
  for (size_t i = 0; i < kAppCommandNames.size(); ++i) {
    if (kAppCommandNames[i] == kAppCommandUnknownName) return false;
    for (size_t j = i + 1; j < kAppCommandNames.size(); ++j)
      if (kAppCommandNames[i] == kAppCommandNames[j]) return false;
  }
  return true;
}
static_assert(AppCommandNamesAreDistinct());

// The name of an application command id: its own for 1 to 53, the unknown
// name for any other.
constexpr std::string_view AppCommandName(int32_t command_id) {
  if (command_id >= 1 && command_id <= static_cast<int32_t>(kAppCommandNames.size()))
    return kAppCommandNames[static_cast<size_t>(command_id - 1)];
  return kAppCommandUnknownName;
}

// Assistive software that is already running: a screen reader holds this
// mutex, or one of these modules has been injected into the process.
inline constexpr std::u16string_view kAssistiveSoftwareMutexName = u"NarratorRunning";
inline constexpr std::array<std::u16string_view, 5> kAssistiveSoftwareModules{
    u"nvdaHelperRemote.dll", u"jhook.dll", u"dolwinhk.dll", u"wehook.dll", u"zslhook.dll",
};

// The name of a host window's content window.
inline constexpr std::string_view kContentWindowName = "BrivanelAppNativeWidgetContents";
static_assert(kContentWindowName.size() == 31);

// The flag texts of a thumbnail toolbar button and the THBF_ bits each
// sets; "enabled" sets none.
inline constexpr std::array<std::pair<std::string_view, uint32_t>, 6> kThumbnailButtonFlags{{
    {"enabled", 0x0},
    {"disabled", 0x1},
    {"dismissonclick", 0x2},
    {"nobackground", 0x4},
    {"hidden", 0x8},
    {"noninteractive", 0x10},
}};

// Between the file and the resource index of a relaunch icon, as the shell
// reads an icon resource ("file,index").
inline constexpr char16_t kIconResourceSeparator = u',';

}  // namespace brivanel
