// Fixed texts of the page's editing, input, focus and cursor members: the
// members' names, their option keys and errors, the events, and the texts
// of the platform's cursor types.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "browser/api/window/top_level_window_names.h"
#include "browser/win/names.h"

namespace brivanel {

// ---- Members ------------------------------------------------------------------

// The editing commands that are also application commands share their
// names.
inline constexpr std::string_view kPageUndoMethod = kAppCommandNames[33];
static_assert(kPageUndoMethod == "undo");
inline constexpr std::string_view kPageRedoMethod = kAppCommandNames[34];
static_assert(kPageRedoMethod == "redo");
inline constexpr std::string_view kPageCutMethod = kAppCommandNames[36];
static_assert(kPageCutMethod == "cut");
inline constexpr std::string_view kPageCopyMethod = kAppCommandNames[35];
static_assert(kPageCopyMethod == "copy");
inline constexpr std::string_view kPagePasteMethod = kAppCommandNames[37];
static_assert(kPagePasteMethod == "paste");
inline constexpr std::string_view kPageDeleteMethod = kAppCommandNames[52];
static_assert(kPageDeleteMethod == "delete");
inline constexpr std::string_view kPageCenterSelectionMethod = "centerSelection";
static_assert(kPageCenterSelectionMethod.size() == 15);
inline constexpr std::string_view kPagePasteAndMatchStyleMethod = "pasteAndMatchStyle";
static_assert(kPagePasteAndMatchStyleMethod.size() == 18);
inline constexpr std::string_view kPageSelectAllMethod = "selectAll";
static_assert(kPageSelectAllMethod.size() == 9);
inline constexpr std::string_view kPageUnselectMethod = "unselect";
static_assert(kPageUnselectMethod.size() == 8);
inline constexpr std::string_view kPageScrollToTopMethod = "scrollToTop";
static_assert(kPageScrollToTopMethod.size() == 11);
inline constexpr std::string_view kPageScrollToBottomMethod = "scrollToBottom";
static_assert(kPageScrollToBottomMethod.size() == 14);
inline constexpr std::string_view kPageAdjustSelectionMethod = "adjustSelection";
static_assert(kPageAdjustSelectionMethod.size() == 15);
inline constexpr std::string_view kPageReplaceMethod = "replace";
static_assert(kPageReplaceMethod.size() == 7);
inline constexpr std::string_view kPageSendInputEventMethod = "sendInputEvent";
static_assert(kPageSendInputEventMethod.size() == 14);
inline constexpr std::string_view kPageGetTypeMethod = "getType";
static_assert(kPageGetTypeMethod.size() == 7);
inline constexpr std::string_view kPageCopyImageAtMethod = "copyImageAt";
static_assert(kPageCopyImageAtMethod.size() == 11);
inline constexpr std::string_view kPageGetNativeViewMethod = "getNativeView";
static_assert(kPageGetNativeViewMethod.size() == 13);
inline constexpr std::string_view kPageIsBeingCapturedMethod = "isBeingCaptured";
static_assert(kPageIsBeingCapturedMethod.size() == 15);
// The page's focus method and query are the window's.
inline constexpr std::string_view kPageFocusMethod = kWindowFocusMember;
static_assert(kPageFocusMethod.size() == 5);
inline constexpr std::string_view kPageIsFocusedMethod = kWindowIsFocusedMember;
static_assert(kPageIsFocusedMethod.size() == 9);

// The adjust-selection options: how far the start and the end move.
inline constexpr std::string_view kAdjustSelectionStartKey = "start";
static_assert(kAdjustSelectionStartKey.size() == 5);
inline constexpr std::string_view kAdjustSelectionEndKey = "end";
static_assert(kAdjustSelectionEndKey.size() == 3);
// Also taken for the end when the end key is absent: the find options'
// match-case key, which callers once had to use for it.
inline constexpr std::string_view kAdjustSelectionOldEndKey = "matchCase";
static_assert(kAdjustSelectionOldEndKey.size() == 9);

// The send-input method's event is of no known type, or does not convert.
inline constexpr std::string_view kPageInputEventError =
    "Invalid input event: its type is unknown or a field does not convert";
static_assert(kPageInputEventError.size() == 68);

// ---- Events -------------------------------------------------------------------

// Every input event that reaches the page's widget.
inline constexpr std::string_view kPageInputEvent = "input-event";
static_assert(kPageInputEvent.size() == 11);
inline constexpr std::string_view kPageCursorEvent = "cursor-changed";
static_assert(kPageCursorEvent.size() == 14);
inline constexpr std::string_view kPageContextMenuEvent = "context-menu";
static_assert(kPageContextMenuEvent.size() == 12);

// ---- Cursor texts -----------------------------------------------------------------

// By the platform's cursor type, -1 to 53 (index = type + 1). Four are
// the same texts as other names: the copy method, the help application
// command, the window's move event and the page's context-menu event.
inline constexpr std::array<std::string_view, 55> kCursorTypeTexts{
    "null",           "default",       "crosshair",      "pointer",
    "text",           "wait",          kAppCommandNames[26],
    "e-resize",       "n-resize",      "ne-resize",      "nw-resize",
    "s-resize",       "se-resize",     "sw-resize",      "w-resize",
    "ns-resize",      "ew-resize",     "nesw-resize",    "nwse-resize",
    "col-resize",     "row-resize",    "m-panning",      "e-panning",
    "n-panning",      "ne-panning",    "nw-panning",     "s-panning",
    "se-panning",     "sw-panning",    "w-panning",      kWindowMoveEvent,
    "vertical-text",  "cell",          kPageContextMenuEvent,
    "alias",          "progress",      "nodrop",         kPageCopyMethod,
    "none",           "not-allowed",   "zoom-in",        "zoom-out",
    "grab",           "grabbing",      "m-panning-vertical",
    "m-panning-horizontal",            "custom",         "drag-drop-none",
    "drag-drop-move", "drag-drop-copy", "drag-drop-link", "ew-no-resize",
    "ns-no-resize",   "nesw-no-resize", "nwse-no-resize",
};
static_assert(kCursorTypeTexts[6] == "help" && kCursorTypeTexts[30] == "move" &&
              kCursorTypeTexts[33] == kPageContextMenuEvent && kCursorTypeTexts[37] == "copy");
// Any other type.
inline constexpr std::string_view kCursorFallbackText = "unknown";
static_assert(kCursorFallbackText.size() == 7);
consteval bool CursorTextsAreDistinct() {
  for (size_t i = 0; i < kCursorTypeTexts.size(); ++i) {
    if (kCursorTypeTexts[i].empty() || kCursorTypeTexts[i] == kCursorFallbackText) return false;
    for (size_t j = i + 1; j < kCursorTypeTexts.size(); ++j)
      if (kCursorTypeTexts[i] == kCursorTypeTexts[j]) return false;
  }
  return true;
}
static_assert(CursorTextsAreDistinct());

constexpr std::string_view CursorTypeToText(int type) {
  if (type < -1 || type > 53) return kCursorFallbackText;
  return kCursorTypeTexts[static_cast<size_t>(type + 1)];
}

}  // namespace brivanel
