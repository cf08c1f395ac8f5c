// The runtime's own trace spans.
//
//   BRIVANEL_TRACE_SPAN("IpcMessage");
//   BRIVANEL_TRACE_SPAN1("IpcMessage", "channel", channel);
//
// records a complete event in the runtime's category from here to the end
// of the scope, with at most one text argument (copied). While the category
// does not record, a span costs a load and a branch.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::content::trace {

// The enabled flag of the runtime's category (stable for the process).
const uint8_t* RuntimeCategoryFlag();

class ScopedSpan {
 public:
  ScopedSpan(const uint8_t* flag, const char* name) {
    if (*flag) Begin(flag, name, nullptr, {});
  }
  ScopedSpan(const uint8_t* flag, const char* name, const char* arg_name, std::string_view arg) {
    if (*flag) Begin(flag, name, arg_name, arg);
  }
  ~ScopedSpan() {
    if (handle_) End();
  }
  ScopedSpan(const ScopedSpan&) = delete;
  ScopedSpan& operator=(const ScopedSpan&) = delete;

 private:
  void Begin(const uint8_t* flag, const char* name, const char* arg_name, std::string_view arg);
  void End();

  const uint8_t* flag_ = nullptr;
  const char* name_ = nullptr;
  uint64_t handle_ = 0;
};

}  // namespace platform::content::trace

#define BRIVANEL_TRACE_CONCAT2(a, b) a##b
#define BRIVANEL_TRACE_CONCAT(a, b) BRIVANEL_TRACE_CONCAT2(a, b)
#define BRIVANEL_TRACE_SPAN(name)                                                        \
  ::platform::content::trace::ScopedSpan BRIVANEL_TRACE_CONCAT(brivanel_trace_span_,     \
                                                               __LINE__)(                 \
      ::platform::content::trace::RuntimeCategoryFlag(), name)
#define BRIVANEL_TRACE_SPAN1(name, arg_name, arg)                                        \
  ::platform::content::trace::ScopedSpan BRIVANEL_TRACE_CONCAT(brivanel_trace_span_,     \
                                                               __LINE__)(                 \
      ::platform::content::trace::RuntimeCategoryFlag(), name, arg_name, arg)
