// Feeds arbitrary bytes to the .lnk reader. It must answer or refuse
// cleanly, never crash or read past the bytes; whatever it reads must write
// out as a link that reads back the same, so that updating a foreign link
// never makes one this reader (or the shell) would refuse.
//
//   make fuzz-smoke          (a bounded run, as `make test` does)
//   build-fuzz/fuzz/shell_link_fuzzer CORPUS_DIR -max_len=16384
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/win/shell_link.h"

namespace {

namespace win = platform::win;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<win::ShellLinkFile> link = win::ParseShellLink(std::span<const uint8_t>(data, size));
  if (!link) return 0;
  for (const win::StoredProperty& property : link->properties) {
    (void)win::ReadStringValue(property.value);
    (void)win::ReadClsidValue(property.value);
  }
  const std::vector<uint8_t> written = win::SerializeShellLink(*link);
  std::optional<win::ShellLinkFile> again = win::ParseShellLink(written);
  Check(again.has_value());
  Check(again->target == link->target && again->name == link->name &&
        again->working_dir == link->working_dir && again->arguments == link->arguments &&
        again->icon_location == link->icon_location && again->icon_index == link->icon_index);
  Check(win::SerializeShellLink(*again) == written);
  return 0;
}
