/*
 * Stores texts for crash reports in annotation objects that the crash reporter reads on its own.
 * Freely named keys share one registry, where a name and its slot have the same index in two
 * deques and a mutex covers lookup, registration and the change of value. The process-type and
 * platform keys are separate objects outside that registry, so CollectCrashKeyValues does not
 * return them. The process's arguments are kept apart from both, under their own mutex.
 */
#include "common/crash_keys.h"

#include <deque>
#include <memory>
#include <mutex>

#include "common/fuses.h"
#include "common/bindings/names.h"
#include "common/node/names.h"
#include "common/node/node_util.h"
#include "platform/base/command_line.h"
#include "platform/base/environment.h"
#include "platform/base/logging.h"
#include "platform/content/crash_reporter.h"
#include "platform/content/names.h"

namespace brivanel {
namespace {

using CrashKeySlot = platform::content::StringCrashAnnotation<kCrashKeyValueCapacity>;

// Names and slots are only ever added and never move (deques keep their
// elements in place), so the crash reporter may hold on to them. Neither
// is ever freed: a report may be written at any moment until the end.
struct Registry {
  std::mutex mutex;
  std::deque<std::string> names;
  std::deque<CrashKeySlot> slots;
};

// Made on first use, which the language serialises between threads; the pointer is static, so no
// destructor runs at exit.
Registry& TheRegistry() {
  static Registry* registry = new Registry();
  return *registry;
}

platform::content::StringCrashAnnotation<kProcessTypeCrashKeyCapacity>& ProcessTypeKey() {
  static auto* key = new platform::content::StringCrashAnnotation<kProcessTypeCrashKeyCapacity>(
      kProcessTypeCrashKey.data());
  return *key;
}

platform::content::StringCrashAnnotation<kPlatformCrashKeyValue.size()>& PlatformKey() {
  static auto* key = new platform::content::StringCrashAnnotation<kPlatformCrashKeyValue.size()>(
      kPlatformCrashKey.data());
  return *key;
}

// Index of `name` in the registry, or -1. With the registry locked.
long FindName(const Registry& registry, std::string_view name) {
  // A linear search; the index it finds is valid in `slots` too, since both deques grow together
  // under the lock.
  for (size_t i = 0; i < registry.names.size(); ++i) {
    if (registry.names[i] == name) return static_cast<long>(i);
  }
  return -1;
}

struct StoredArguments {
  std::mutex mutex;
  std::vector<std::string> arguments;
};

StoredArguments& TheStoredArguments() {
  static StoredArguments* stored = new StoredArguments();
  return *stored;
}

}  // namespace

std::string_view TruncateUTF8(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte left out, and in range because the text is longer than max_bytes.
  // For "aé" (61 C3 A9) and a limit of 2, text[2] is A9, a continuation byte, so end drops to 1;
  // C3 starts a character, and "a" is returned.
  size_t end = max_bytes;
  // Back off over continuation bytes (10xxxxxx) to the start of the
  // character that would be cut.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Fills in %s and %d by hand, so a name of any length fits and a percent sign inside it is copied
// as it is.
std::string FormatCrashKeyNameWarning(std::string_view name) {
  std::string format(kCrashKeyNameTooLongFormat);
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      out.append(name);
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
      out += std::to_string(kCrashKeyNameLimit);
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

void SetCrashKeyValue(std::string_view name, std::string_view value) {
  // The limit itself is already too long. The test comes before the lock is taken, so the warning
  // is given without holding the registry.
  if (name.size() >= static_cast<size_t>(kCrashKeyNameLimit)) {
    // Script hears it as a process warning; before there is an environment
    // (or on a thread without one) it goes to the log.
    const std::string warning = FormatCrashKeyNameWarning(name);
    if (!EmitProcessWarningInCurrentEnvironment(warning, kCrashKeyWarningType))
      LOG(WARNING) << "(" << kCrashKeyWarningType << ") " << warning;
    return;
  }
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  long index = FindName(registry, name);
  if (index < 0) {
    registry.names.emplace_back(name);
    // The slot is given a pointer into the stored name, not into the caller's text, so the name
    // has to be added first.
    registry.slots.emplace_back(registry.names.back().c_str());
    index = static_cast<long>(registry.names.size()) - 1;
  }
  registry.slots[static_cast<size_t>(index)].SetValue(TruncateUTF8(value, kCrashKeyValueCapacity));
}

void ClearCrashKey(std::string_view name) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  long index = FindName(registry, name);
  if (index >= 0) registry.slots[static_cast<size_t>(index)].Clear();
}

void CollectCrashKeyValues(std::map<std::string, std::string>* values) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (size_t i = 0; i < registry.names.size(); ++i) {
    // A key set to an empty text counts as having no value, just like a cleared one.
    if (registry.slots[i].size() == 0) continue;
    values->emplace(registry.names[i], registry.slots[i].value());
  }
}

void SetProcessTypeCrashKey(const platform::base::CommandLine& command_line) {
  std::string type;
  // With the fuse off the variable changes nothing, and the type comes from the command line.
  if (IsRunAsNodeEnabled() && platform::base::HasEnvVar(kRunAsNodeEnvVar)) {
    type = kRunAsNodeProcessTypeName;
  } else {
    type = command_line.GetSwitchValueASCII(platform::content::kProcessTypeSwitch);
    if (type.empty()) type = kBrowserProcessTypeName;
  }
  ProcessTypeKey().SetValue(TruncateUTF8(type, kProcessTypeCrashKeyCapacity));
}

void SetPlatformCrashKey() { PlatformKey().SetValue(kPlatformCrashKeyValue); }

std::string GetProcessTypeCrashKeyValue() { return ProcessTypeKey().value(); }
std::string GetPlatformCrashKeyValue() { return PlatformKey().value(); }

void StoreProcessArguments(int argc, const char* const* argv) {
  // The copy is built before the lock is taken, so the lock covers only the replacement. A count
  // of zero or less stores an empty list.
  std::vector<std::string> arguments;
  arguments.reserve(argc > 0 ? static_cast<size_t>(argc) : 0);
  for (int i = 0; i < argc; ++i) {
    CHECK(argv[i]) << "argument " << i << " is null";
    arguments.emplace_back(argv[i]);
  }
  StoredArguments& stored = TheStoredArguments();
  std::lock_guard<std::mutex> lock(stored.mutex);
  stored.arguments = std::move(arguments);
}

std::vector<std::string> GetStoredProcessArguments() {
  StoredArguments& stored = TheStoredArguments();
  std::lock_guard<std::mutex> lock(stored.mutex);
  return stored.arguments;
}

}  // namespace brivanel
