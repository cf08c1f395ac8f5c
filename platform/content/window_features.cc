#include "platform/content/window_features.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/base/strings.h"

namespace platform::content {
namespace {

bool IsFeatureSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '=' || c == ',';
}

// An integer as a features text writes it: leading white space, a sign,
// digits; anything else (nothing parses) is null.
std::optional<long> ParseFeatureNumber(const std::string& value) {
  char* stop = nullptr;
  const long number = std::strtol(value.c_str(), &stop, 10);
  if (stop == value.c_str()) return std::nullopt;
  return number;
}

// A yes/no feature: given without a value, "yes" or "true", or a number
// other than 0.
bool ParseBooleanFeature(const std::string& value) {
  if (value.empty() || value == "yes" || value == "true") return true;
  return ParseFeatureNumber(value).value_or(0) != 0;
}

}  // namespace

OpenFeatures ParseOpenFeatures(std::string_view features) {
  OpenFeatures out;
  size_t at = 0;
  const size_t size = features.size();
  while (at < size) {
    // Names and values are runs between separators; white space around an
    // "=" belongs to neither, and a "," ends a feature that has no value.
    while (at < size && IsFeatureSeparator(features[at])) ++at;
    const size_t name_begin = at;
    while (at < size && !IsFeatureSeparator(features[at])) ++at;
    const std::string key = base::ToLowerASCII(std::string(features.substr(name_begin, at - name_begin)));
    while (at < size && features[at] != '=' && features[at] != ',' &&
           IsFeatureSeparator(features[at]))
      ++at;
    while (at < size && IsFeatureSeparator(features[at]) && features[at] != ',') ++at;
    const size_t value_begin = at;
    while (at < size && !IsFeatureSeparator(features[at])) ++at;
    const std::string value = base::ToLowerASCII(std::string(features.substr(value_begin, at - value_begin)));
    if (key.empty()) continue;
    if (key == "noopener") {
      out.noopener = ParseBooleanFeature(value);
      continue;
    }
    if (key == "noreferrer") {
      out.noreferrer = ParseBooleanFeature(value);
      continue;
    }
    out.any_other = true;
    const std::optional<long> number = ParseFeatureNumber(value);
    if (!number) continue;
    const int32_t n = static_cast<int32_t>(std::max(-1000000L, std::min(1000000L, *number)));
    if (key == "left" || key == "screenx") {
      out.x = n;
      out.has_x = true;
    } else if (key == "top" || key == "screeny") {
      out.y = n;
      out.has_y = true;
    } else if (key == "width" || key == "innerwidth") {
      out.width = n < 1 ? 0 : n;
    } else if (key == "height" || key == "innerheight") {
      out.height = n < 1 ? 0 : n;
    }
  }
  // A window that sends no referrer tells its page nothing of its opener
  // either.
  if (out.noreferrer) out.noopener = true;
  return out;
}


}  // namespace platform::content
