/*
 * Turns what uname() reports, together with the engine's name and version constants, into a
 * user-agent string and into structured metadata. Both builders take the machine name from one
 * cached reading, so the two descriptions agree for the life of the process.
 */
#include "platform/content/user_agent.h"

#include <sys/utsname.h>

#include "platform/content/names.h"
#include "platform/content/user_agent_metadata.h"

namespace platform::content {
namespace {

// What the kernel reports, read once: it does not change while the process
// runs.
const utsname& KernelNames() {
  static const utsname* names = [] {
    auto* read = new utsname{};
    // A failed call leaves every field an empty string; MachineName() then gives "unknown".
    if (uname(read) != 0) *read = utsname{};
    return read;
  }();
  return *names;
}

const std::string& MachineName() {
  static const std::string* machine = [] {
    auto* text = new std::string(KernelNames().machine);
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

UserAgentMetadata GetDefaultUserAgentMetadata() {
  const std::string engine(kEngineProductName);
  const std::string version(kEngineVersion);
  UserAgentMetadata metadata;
  // The text before the first dot: "12.3.4" gives "12", and a version without a dot is taken
  // whole.
  metadata.brands.push_back({engine, version.substr(0, version.find('.'))});
  metadata.full_version_list.push_back({engine, version});
  metadata.full_version = version;
  metadata.platform = std::string(kUserAgentPlatform);
  metadata.platform_version = KernelNames().release;
  const std::string& machine = MachineName();
  // The second form covers i386 to i686.
  const bool x86 = machine == "x86_64" || (machine.size() == 4 && machine[0] == 'i' &&
                                           machine.substr(2) == "86");
  const bool arm = machine.starts_with("arm") || machine.starts_with("aarch64");
  metadata.architecture = x86 ? "x86" : arm ? "arm" : machine;
  // The pointer size of this build, not the kernel's: a 32-bit build on an x86_64 kernel says
  // "32".
  metadata.bitness = sizeof(void*) == 8 ? "64" : "32";
  metadata.mobile = false;
  metadata.wow64 = false;
  return metadata;
}

}  // namespace platform::content
