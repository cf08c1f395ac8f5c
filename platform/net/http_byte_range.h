// Byte ranges of HTTP range requests (RFC 9110 §14).
//
// A range is "first-last" (both positions given), "first-" (to the end) or
// "-suffix" (the last `suffix` bytes). Positions are -1 when absent. Bound
// to the size of a representation (ComputeBounds) every satisfiable range
// becomes a closed interval [first, last] inside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

class HttpByteRange {
 public:
  HttpByteRange() = default;
  static HttpByteRange Bounded(int64_t first, int64_t last);
  static HttpByteRange RightUnbounded(int64_t first);
  static HttpByteRange Suffix(int64_t suffix_length);

  int64_t first_byte_position() const { return first_; }
  int64_t last_byte_position() const { return last_; }
  int64_t suffix_length() const { return suffix_; }

  bool IsSuffixByteRange() const { return suffix_ != -1; }
  bool HasFirstBytePosition() const { return first_ >= 0; }
  bool HasLastBytePosition() const { return last_ >= 0; }
  // Well formed: a suffix alone, or a first position with no last one or a
  // last one not before it.
  bool IsValid() const;

  // Binds the range to a representation of `size` bytes: on success first
  // and last are set, 0 <= first <= last < size, and the suffix is gone.
  // False (and no change) when the range is not satisfiable: its first byte
  // is at or past the end, its suffix is empty, or the representation is
  // empty. A last position past the end stops at the last byte; a suffix
  // longer than the representation takes all of it.
  bool ComputeBounds(int64_t size);

  // The number of bytes of a bound range.
  int64_t length() const { return last_ - first_ + 1; }

  // The value of a Range header asking for this range: "bytes=0-99",
  // "bytes=500-", "bytes=-20".
  std::string GetHeaderValue() const;

  friend bool operator==(const HttpByteRange&, const HttpByteRange&) = default;

 private:
  int64_t first_ = -1;
  int64_t last_ = -1;
  int64_t suffix_ = -1;
};

// Parses a Range header value ("bytes=0-99, 200-"): the unit "bytes" (any
// letter case), "=", then a comma-separated list of ranges with optional
// spaces and tabs around each (empty list elements are allowed, as in any
// HTTP list, but at least one range must be given). False when the unit is
// another, or any range is malformed ("5-2", "a-b", "-", "1-2-3"); `ranges`
// then holds nothing.
bool ParseRangeHeader(std::string_view value, std::vector<HttpByteRange>* ranges);

// The value of a Content-Range header: "bytes 100-199/10000" for a bound
// range of a representation of `size` bytes.
std::string ContentRangeHeaderValue(const HttpByteRange& bound_range, int64_t size);
// The value of a Content-Range header of a 416 response: "bytes */10000".
std::string UnsatisfiedContentRangeHeaderValue(int64_t size);

}  // namespace platform::net
