// A page's web preferences: what its documents may do and how they look.
// The page makes the record afresh for each commit from the defaults
// below, lets the embedder adjust it
// (ContentBrowserClient::ApplyWebPreferenceDefaults) and sends the
// document the part it acts on (DocumentPreferences, frame_interfaces.h).
// Everything else of the record is state: no engine here reads it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "platform/content/frame_interfaces.h"

namespace platform::content {

// Script code (ISO 15924) -> font family name, for one generic family.
using ScriptFontFamilyMap = std::map<std::string, std::string>;

struct WebPreferences {
  WebPreferences();
  WebPreferences(const WebPreferences&);
  WebPreferences& operator=(const WebPreferences&);
  ~WebPreferences();

  bool javascript_enabled = true;
  bool loads_images_automatically = true;
  bool text_areas_are_resizable = true;
  bool web_security_enabled = true;
  bool local_storage_enabled = true;
  bool databases_enabled = true;
  bool dom_paste_enabled = false;
  bool javascript_can_access_clipboard = false;
  bool hyperlink_auditing_enabled = true;
  bool allow_scripts_to_close_windows = false;
  bool allow_running_insecure_content = false;
  // What the script of a file: document may read: other files, and any
  // origin at all.
  bool allow_file_access_from_file_urls = false;
  bool allow_universal_access_from_file_urls = false;
  // 0 animate, 1 animate once, 2 no animation.
  int32_t image_animation_policy = 0;

  // The system theme as the document sees it (forced-colors and
  // prefers-color-scheme media features).
  bool in_forced_colors = false;
  PreferredColorScheme preferred_color_scheme = PreferredColorScheme::kLight;

  ScriptFontFamilyMap standard_font_family_map;
  ScriptFontFamilyMap fixed_font_family_map;
  ScriptFontFamilyMap serif_font_family_map;
  ScriptFontFamilyMap sans_serif_font_family_map;
  ScriptFontFamilyMap cursive_font_family_map;
  ScriptFontFamilyMap fantasy_font_family_map;
  ScriptFontFamilyMap math_font_family_map;
  int32_t default_font_size = 16;
  int32_t default_fixed_font_size = 13;
  int32_t minimum_font_size = 0;
  std::string default_encoding = "ISO-8859-1";

  float default_minimum_page_scale_factor = 0.25f;
  float default_maximum_page_scale_factor = 5.0f;

  bool webgl1_enabled = false;
  bool webgl2_enabled = false;
  // 0 no user gesture required, 1 a user gesture required, 2 the
  // document's user activation required.
  int32_t autoplay_policy = 0;
  // 0 the engine's choice, 1 none, 2 normal, 3 bypass the heat check, 4 and
  // compile eagerly too.
  int32_t v8_cache_options = 0;

  // The embedder's own one-byte flags, at the end of the record: the
  // engine only carries them for the embedder's renderer side.
  static constexpr size_t kEmbedderFlagCount = 11;
  std::array<uint8_t, kEmbedderFlagCount> embedder_flags{};
};

// What a document acts on of `preferences`: the fonts are those of
// kCommonScript (names.h); sizes below 0 become 0, and page-scale limits
// that are not positive, or out of order, become 1.
DocumentPreferences ToDocumentPreferences(const WebPreferences& preferences);

}  // namespace platform::content
