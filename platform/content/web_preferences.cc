/*
 * Reduces a page's full preference record to the smaller one its documents receive. Flags and
 * colour scheme are copied as they are, while fonts, sizes and page-scale limits are narrowed or
 * checked on the way. The conversion reads only its argument and keeps no state.
 */
#include "platform/content/web_preferences.h"

#include <algorithm>
#include <cmath>

#include "platform/content/names.h"

namespace platform::content {
namespace {

// A map without an entry for kCommonScript gives an empty family name, and entries for other
// scripts are ignored.
std::string CommonScriptFont(const ScriptFontFamilyMap& map) {
  auto it = map.find(std::string(kCommonScript));
  return it == map.end() ? std::string() : it->second;
}

}  // namespace

WebPreferences::WebPreferences() = default;
WebPreferences::WebPreferences(const WebPreferences&) = default;
WebPreferences& WebPreferences::operator=(const WebPreferences&) = default;
WebPreferences::~WebPreferences() = default;

DocumentPreferences ToDocumentPreferences(const WebPreferences& preferences) {
  DocumentPreferences out;
  out.allow_file_access_from_file_urls = preferences.allow_file_access_from_file_urls;
  out.allow_universal_access_from_file_urls = preferences.allow_universal_access_from_file_urls;
  out.in_forced_colors = preferences.in_forced_colors;
  out.preferred_color_scheme = preferences.preferred_color_scheme;
  // Each size is clamped on its own: -3 becomes 0, 16 stays 16.
  out.default_font_size = std::max(0, preferences.default_font_size);
  out.default_fixed_font_size = std::max(0, preferences.default_fixed_font_size);
  out.minimum_font_size = std::max(0, preferences.minimum_font_size);
  out.standard_font_family = CommonScriptFont(preferences.standard_font_family_map);
  out.fixed_font_family = CommonScriptFont(preferences.fixed_font_family_map);
  out.serif_font_family = CommonScriptFont(preferences.serif_font_family_map);
  out.sans_serif_font_family = CommonScriptFont(preferences.sans_serif_font_family_map);
  out.cursive_font_family = CommonScriptFont(preferences.cursive_font_family_map);
  out.fantasy_font_family = CommonScriptFont(preferences.fantasy_font_family_map);
  out.math_font_family = CommonScriptFont(preferences.math_font_family_map);
  // The limits are taken as a pair or not at all, so one bad value leaves both at the defaults of
  // DocumentPreferences. 0.25 and 5 pass; 5 and 0.25 do not. An infinite maximum would pass the
  // order test, hence the isfinite checks.
  const double minimum = preferences.default_minimum_page_scale_factor;
  const double maximum = preferences.default_maximum_page_scale_factor;
  // The wire refuses limits a view could not take.
  if (std::isfinite(minimum) && std::isfinite(maximum) && minimum > 0 && minimum <= maximum) {
    out.default_minimum_page_scale_factor = minimum;
    out.default_maximum_page_scale_factor = maximum;
  }
  return out;
}

}  // namespace platform::content
