// Small readers of an extension function's argument list, shared by the
// runtime's functions: each answers nothing when the argument is not of the
// asked kind, so the function gives the invalid-arguments answer.
#pragma once

#include <optional>
#include <string>

#include "platform/base/values.h"

namespace brivanel {

// Absent (or null) is −1, which names no page.
inline constexpr int kNoTabId = -1;

// The argument at `index`: absent or null gives `fallback`; an integer (or
// a double holding one) gives itself; anything else nothing.
inline std::optional<int> OptionalIntArg(const platform::base::Value::List& args, size_t index,
                                         int fallback) {
  if (index >= args.size() || args[index].is_none()) return fallback;
  if (args[index].is_int()) return args[index].GetInt();
  if (args[index].is_double()) {
    double value = args[index].GetDouble();
    if (value == static_cast<double>(static_cast<int>(value))) return static_cast<int>(value);
  }
  return std::nullopt;
}

// Absent or null is an empty dictionary; a dictionary itself; else nothing.
inline const platform::base::Value::Dict* OptionalDictArg(const platform::base::Value::List& args,
                                                          size_t index) {
  static const platform::base::Value::Dict kEmpty;
  if (index >= args.size() || args[index].is_none()) return &kEmpty;
  return args[index].GetIfDict();
}

}  // namespace brivanel
