// JSON text to and from Value.
//
// Reading is strict RFC 8259 by default; options relax it for hand-edited
// files. Integers that fit in 32 bits become ints, every other number a
// double. Strings must be well-formed UTF-8 and escapes must not leave lone
// surrogates. Nesting deeper than the depth limit is an error, so hostile
// input cannot exhaust the stack. Any failure comes back as an error with a
// message and a position, never as a crash.
//
// Writing sorts dictionary keys (Dict keeps them sorted) and refuses what JSON
// cannot hold: binary values, infinities and NaN, and nesting deeper than the
// reader would accept back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/values.h"

namespace platform::base {

enum JSONParserOptions : int {
  JSON_PARSE_RFC = 0,
  // "[1, 2,]" and "{"a": 1,}"; a lone "[,]" is still an error.
  JSON_ALLOW_TRAILING_COMMAS = 1 << 0,
  // "// to the end of the line" and "/* block */" wherever whitespace may be.
  JSON_ALLOW_COMMENTS = 1 << 1,
};

class JSONReader {
 public:
  // Containers nested this deep are accepted; one more level is an error.
  static constexpr size_t kMaxDepth = 200;

  struct Result {
    std::optional<Value> value;
    // Set when `value` is empty. Lines and columns count from 1; columns count
    // bytes, and point at the byte where reading stopped (one past the end
    // for truncated input).
    std::string error_message;
    int error_line = 0;
    int error_column = 0;

    bool has_value() const { return value.has_value(); }
    explicit operator bool() const { return has_value(); }
    Value& operator*() { return *value; }
    const Value& operator*() const { return *value; }
    Value* operator->() { return &*value; }
    const Value* operator->() const { return &*value; }
    // "Line: 3, column: 7, <message>" for logs; empty on success.
    std::string ErrorString() const;
  };

  // `options` is a mask of JSONParserOptions.
  static Result Read(std::string_view json, int options = JSON_PARSE_RFC,
                     size_t max_depth = kMaxDepth);
  // The same without the error details.
  static std::optional<Value> ReadValue(std::string_view json,
                                        int options = JSON_PARSE_RFC);
  // nullopt also when the text is valid JSON but not an object.
  static std::optional<Value::Dict> ReadDict(std::string_view json,
                                             int options = JSON_PARSE_RFC);
};

class JSONWriter {
 public:
  enum Options : int {
    // By default a double that is a whole number is written with ".0" (1.0
    // gives "1.0"), so that it reads back as a double. With this option it is
    // written as "1" and reads back as an int when it fits.
    OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION = 1 << 0,
    // Two-space indentation, one member per line, "key": value, and a final
    // newline. Without it the output has no whitespace at all.
    OPTIONS_PRETTY_PRINT = 1 << 1,
  };

  // Writes `node` to `*json`, replacing its contents. Returns false (and
  // leaves `*json` empty) if the value holds a binary value, an infinity or
  // NaN, or is nested deeper than JSONReader::kMaxDepth. Strings that are not
  // valid UTF-8 are written with U+FFFD in place of the bad bytes, so the
  // output is always valid JSON.
  static bool Write(const Value& node, std::string* json);
  static bool Write(const Value::Dict& node, std::string* json);
  static bool Write(const Value::List& node, std::string* json);
  static bool WriteWithOptions(const Value& node, int options,
                               std::string* json);
  static bool WriteWithOptions(const Value::Dict& node, int options,
                               std::string* json);
  static bool WriteWithOptions(const Value::List& node, int options,
                               std::string* json);
};

// nullopt where JSONWriter would return false.
std::optional<std::string> WriteJson(const Value& node, int options = 0);
std::optional<std::string> WriteJson(const Value::Dict& node, int options = 0);
std::optional<std::string> WriteJson(const Value::List& node, int options = 0);

namespace internal {
// The text behind Value::DebugString: pretty JSON that also shows what JSON
// cannot hold.
std::string ValueToDebugString(const Value& value);
std::string ValueToDebugString(const Value::Dict& dict);
std::string ValueToDebugString(const Value::List& list);
}  // namespace internal

}  // namespace platform::base
