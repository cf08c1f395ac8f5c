#include "platform/content/user_agent.h"

#include <sys/utsname.h>

namespace platform::content {
namespace {

// The machine the kernel reports, read once: it does not change while the
// process runs.
const std::string& MachineName() {
  static const std::string* machine = [] {
    utsname names{};
    auto* text = new std::string(uname(&names) == 0 ? names.machine : "");
    if (text->empty()) *text = "unknown";
    return text;
  }();
  return *machine;
}

}  // namespace

std::string BuildUserAgentFromProduct(std::string_view product) {
  std::string agent = "Mozilla/5.0 (X11; Linux ";
  agent += MachineName();
  agent += ") ";
  agent += product;
  return agent;
}

}  // namespace platform::content
