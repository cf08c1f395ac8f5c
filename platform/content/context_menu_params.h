// What the user clicked when asking for a context menu in a page, as the
// renderer reports it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/url.h"
#include "platform/content/referrer.h"
#include "platform/ui/geometry.h"

namespace platform::content {

// Media types 1 to 6; anything else is no media.
enum ContextMenuMediaType : int32_t {
  kContextMenuMediaNone = 0,
  kContextMenuMediaImage = 1,
  kContextMenuMediaVideo = 2,
  kContextMenuMediaAudio = 3,
  kContextMenuMediaCanvas = 4,
  kContextMenuMediaFile = 5,
  kContextMenuMediaPlugin = 6,
};

// Bits of ContextMenuParams::media_flags.
enum ContextMenuMediaFlag : uint32_t {
  kMediaInError = 1u << 0,
  kMediaPaused = 1u << 1,
  kMediaMuted = 1u << 2,
  kMediaLoop = 1u << 3,
  kMediaCanSave = 1u << 4,
  kMediaHasAudio = 1u << 5,
  kMediaCanToggleControls = 1u << 6,
  kMediaControls = 1u << 7,
  kMediaCanPrint = 1u << 8,
  kMediaCanRotate = 1u << 9,
  kMediaCanPictureInPicture = 1u << 10,
  kMediaPictureInPicture = 1u << 11,
  kMediaCanLoop = 1u << 12,
};

// Bits of ContextMenuParams::edit_flags.
enum ContextMenuEditFlag : uint32_t {
  kCanUndo = 1u << 0,
  kCanRedo = 1u << 1,
  kCanCut = 1u << 2,
  kCanCopy = 1u << 3,
  kCanPaste = 1u << 4,
  kCanDelete = 1u << 5,
  kCanSelectAll = 1u << 6,
  kCanTranslate = 1u << 7,
  kCanEditRichly = 1u << 8,
};

// Where a menu request came from (ContextMenuParams::source_type).
enum ContextMenuSourceType : int32_t {
  kMenuSourceNone = 0,
  kMenuSourceMouse = 1,
  kMenuSourceKeyboard = 2,
};

struct ContextMenuParams {
  int32_t media_type = kContextMenuMediaNone;
  int32_t x = 0;
  int32_t y = 0;
  base::Url link_url;
  base::Url page_url;
  base::Url frame_url;
  base::Url src_url;
  std::u16string link_text;
  std::u16string selection_text;
  std::u16string title_text;
  std::u16string alt_text;
  std::u16string suggested_filename;
  std::u16string misspelled_word;
  // Meaningful for images only.
  bool has_image_contents = false;
  uint32_t media_flags = 0;
  bool is_editable = false;
  uint32_t edit_flags = 0;
  std::vector<std::u16string> dictionary_suggestions;
  bool spellcheck_enabled = false;
  std::string frame_charset;
  ReferrerPolicy referrer_policy = ReferrerPolicy::kDefault;
  // Menu source types 0 to 10.
  int32_t source_type = 0;
  ui::Rect selection_rect;
  // Form-control types 0 to 32.
  std::optional<int32_t> form_control_type;
};

}  // namespace platform::content
