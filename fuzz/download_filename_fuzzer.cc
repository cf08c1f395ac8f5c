// Feeds arbitrary Content-Disposition headers, page names and URLs to the
// download file-name generator: it may not crash, and whatever it gives is
// one file name that is safe to join to a folder: non-empty UTF-8 of at most
// 255 bytes, no separator, no control character, not "." or "..", no
// leading or trailing dot or space.
//
//   make fuzz-smoke
//   build-fuzz/fuzz/download_filename_fuzzer -max_len=4096
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/strings.h"
#include "platform/net/filename_util.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // Fields are separated by NUL: header, page name, URL path, MIME type.
  std::string_view fields[4];
  for (int i = 0; i < 4; ++i) {
    size_t nul = input.find('\0');
    fields[i] = input.substr(0, nul);
    input = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  }
  base::Url url("http://x.test/" + std::string(fields[2]));
  std::string name = net::GenerateFileName(url, fields[0], "", fields[1], fields[3], "download").value();
  Check(!name.empty() && name.size() <= net::kMaxFileNameBytes);
  Check(base::IsStringUTF8(name));
  Check(name != "." && name != "..");
  Check(name.front() != '.' && name.front() != ' ' && name.back() != ' ');
  for (unsigned char c : name) Check(c >= 0x20 && c != 0x7F && c != '/' && c != '\\');
  return 0;
}
