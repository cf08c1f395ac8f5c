/*
 * Turns the text of a Range header into byte intervals and writes such intervals back as header
 * values. ParseRangeHeader splits the list and hands each element to ParseOneRange, which builds a
 * range through one of the three factories. ComputeBounds then has to fix that range to a real
 * size before its length or a Content-Range value means anything. Absent positions are -1
 * throughout.
 */
#include "platform/net/http_byte_range.h"

#include <algorithm>
#include <optional>

#include "platform/base/strings.h"
#include "platform/net/http_util.h"
#include "platform/net/names.h"

namespace platform::net {

HttpByteRange HttpByteRange::Bounded(int64_t first, int64_t last) {
  HttpByteRange range;
  range.first_ = first;
  range.last_ = last;
  return range;
}

HttpByteRange HttpByteRange::RightUnbounded(int64_t first) {
  HttpByteRange range;
  range.first_ = first;
  return range;
}

HttpByteRange HttpByteRange::Suffix(int64_t suffix_length) {
  HttpByteRange range;
  range.suffix_ = suffix_length;
  return range;
}

bool HttpByteRange::IsValid() const {
  if (suffix_ >= 0) return first_ == -1 && last_ == -1;
  // Rejects a suffix below -1, which IsSuffixByteRange would still report as a suffix.
  if (suffix_ != -1 || first_ < 0) return false;
  return last_ == -1 || last_ >= first_;
}

bool HttpByteRange::ComputeBounds(int64_t size) {
  if (!IsValid() || size <= 0) return false;
  if (IsSuffixByteRange()) {
    if (suffix_ == 0) return false;
    // With size 100, a suffix of 20 gives 80-99; a suffix of 500 is cut to 100 and gives 0-99, so
    // first_ never goes negative.
    first_ = size - std::min(suffix_, size);
    last_ = size - 1;
    // Without this reset IsValid would fail, since a suffix may not stand beside positions.
    suffix_ = -1;
    return true;
  }
  if (first_ >= size) return false;
  // For size 100, 50-999 becomes 50-99. The check above keeps first_ at most size - 1, so the
  // interval cannot turn empty.
  last_ = last_ == -1 ? size - 1 : std::min(last_, size - 1);
  return true;
}

std::string HttpByteRange::GetHeaderValue() const {
  std::string value(names::kBytesUnit);
  value.push_back('=');
  if (IsSuffixByteRange()) return value + "-" + std::to_string(suffix_);
  value += std::to_string(first_) + "-";
  if (HasLastBytePosition()) value += std::to_string(last_);
  return value;
}

namespace {

std::optional<HttpByteRange> ParseOneRange(std::string_view spec) {
  // Splits at the first dash, so "1-2-3" leaves "2-3" to be refused as a number.
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view first_text = TrimOptionalWhitespace(spec.substr(0, dash));
  std::string_view last_text = TrimOptionalWhitespace(spec.substr(dash + 1));
  if (first_text.empty()) {
    std::optional<int64_t> suffix = ParseNonNegativeInt64(last_text);
    if (!suffix) return std::nullopt;
    return HttpByteRange::Suffix(*suffix);
  }
  std::optional<int64_t> first = ParseNonNegativeInt64(first_text);
  if (!first) return std::nullopt;
  if (last_text.empty()) return HttpByteRange::RightUnbounded(*first);
  std::optional<int64_t> last = ParseNonNegativeInt64(last_text);
  if (!last || *last < *first) return std::nullopt;
  return HttpByteRange::Bounded(*first, *last);
}

}  // namespace

bool ParseRangeHeader(std::string_view value, std::vector<HttpByteRange>* ranges) {
  ranges->clear();
  value = TrimOptionalWhitespace(value);
  size_t equals = value.find('=');
  if (equals == std::string_view::npos ||
      !base::EqualsCaseInsensitiveASCII(TrimOptionalWhitespace(value.substr(0, equals)),
                                        names::kBytesUnit))
    return false;
  std::string_view list = value.substr(equals + 1);
  // Collected aside, so a malformed later element leaves none of the earlier ranges with the
  // caller.
  std::vector<HttpByteRange> parsed;
  while (true) {
    size_t comma = list.find(',');
    // Without a comma the count is npos, which takes the whole rest.
    std::string_view element = TrimOptionalWhitespace(list.substr(0, comma));
    if (!element.empty()) {
      std::optional<HttpByteRange> range = ParseOneRange(element);
      if (!range) return false;
      parsed.push_back(*range);
    }
    if (comma == std::string_view::npos) break;
    list = list.substr(comma + 1);
  }
  if (parsed.empty()) return false;
  *ranges = std::move(parsed);
  return true;
}

// Needs a bound range: an open "500-" would print its absent end as -1.
std::string ContentRangeHeaderValue(const HttpByteRange& bound_range, int64_t size) {
  return std::string(names::kBytesUnit) + " " +
         std::to_string(bound_range.first_byte_position()) + "-" +
         std::to_string(bound_range.last_byte_position()) + "/" + std::to_string(size);
}

std::string UnsatisfiedContentRangeHeaderValue(int64_t size) {
  return std::string(names::kBytesUnit) + " */" + std::to_string(size);
}

}  // namespace platform::net
