// brivanel-fuses: prints and sets the fuses of a produced executable.
//
//   brivanel-fuses FILE                      prints each fuse: index, name, on/off
//   brivanel-fuses FILE NAME=on|off ...      sets fuses (by name or index; 1/0 too)
//
// The fuse block is found by its marker, which must occur exactly once in
// the file. Setting rewrites the fuse bytes in place, all at once.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/node/names.h"
#include "platform/base/file_path.h"
#include "platform/base/file_util.h"

namespace {

using brivanel::kFuseCount;
using brivanel::kFuseMarker;
using brivanel::kFuseNames;

// Returns 2, so a caller can write `return Usage()` and a malformed command line is told apart
// from the 1 that Fail gives.
int Usage() {
  std::fprintf(stderr,
               "usage: brivanel-fuses FILE              print the fuses\n"
               "       brivanel-fuses FILE FUSE=VALUE...  set fuses (FUSE: name or index;\n"
               "                                          VALUE: on, off, 1 or 0)\n");
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "brivanel-fuses: %s\n", message.c_str());
  return 1;
}

// Names are tried before numbers. Otherwise the whole text has to be a decimal index in range:
// "3x" is refused because parsing stops before the x, and "-1" parses but falls below 0.
std::optional<int> FuseIndex(std::string_view name) {
  for (int i = 0; i < kFuseCount; ++i) {
    if (kFuseNames[static_cast<size_t>(i)] == name) return i;
  }
  int index = -1;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
  if (error == std::errc() && end == name.data() + name.size() && index >= 0 &&
      index < kFuseCount) {
    return index;
  }
  return std::nullopt;
}

// The result is the character stored in the block, '1' or '0', not the number.
std::optional<char> FuseValue(std::string_view value) {
  if (value == "on" || value == "1") return '1';
  if (value == "off" || value == "0") return '0';
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string file = argv[1];

  std::string contents;
  if (!platform::base::ReadFileToString(platform::base::FilePath(file), &contents)) {
    return Fail("cannot read " + file + ": " + std::strerror(platform::base::GetLastFileError()));
  }
  size_t at = contents.find(kFuseMarker);
  if (at == std::string::npos) return Fail(file + " has no fuse block");
  // With two markers there is no telling which block counts, so nothing is printed or changed.
  if (contents.find(kFuseMarker, at + 1) != std::string::npos) {
    return Fail(file + " has more than one fuse block");
  }
  const size_t header = at + kFuseMarker.size();
  // After the marker come a version byte, a count byte and one byte per fuse. This length check
  // has to precede the reads of contents[header] and contents[header + 1].
  if (header + 2 + kFuseCount > contents.size()) return Fail(file + ": the fuse block is cut off");
  if (contents[header] != brivanel::kFuseFormatVersion ||
      contents[header + 1] != static_cast<char>(kFuseCount)) {
    return Fail(file + ": unknown fuse block format");
  }
  const size_t offset = header + 2;
  std::string fuses = contents.substr(offset, kFuseCount);

  if (argc == 2) {
    for (int i = 0; i < kFuseCount; ++i) {
      unsigned char byte = static_cast<unsigned char>(fuses[static_cast<size_t>(i)]);
      std::string name(kFuseNames[static_cast<size_t>(i)]);
      // A byte that is neither character is reported as off, with its raw value beside it.
      if (byte == '1' || byte == '0') {
        std::printf("%d %s %s\n", i, name.c_str(), byte == '1' ? "on" : "off");
      } else {
        std::printf("%d %s off (byte 0x%02x)\n", i, name.c_str(), byte);
      }
    }
    return 0;
  }

  // Settings change only the copy in `fuses`, so a bad argument at any position ends the run with
  // the file untouched. When a fuse is named twice, the later setting wins.
  for (int i = 2; i < argc; ++i) {
    std::string_view setting = argv[i];
    size_t equals = setting.find('=');
    if (equals == std::string_view::npos) return Usage();
    std::optional<int> index = FuseIndex(setting.substr(0, equals));
    if (!index) return Fail("no fuse named " + std::string(setting.substr(0, equals)));
    std::optional<char> value = FuseValue(setting.substr(equals + 1));
    if (!value) return Fail("not a fuse value: " + std::string(setting.substr(equals + 1)));
    fuses[static_cast<size_t>(*index)] = *value;
  }

  // Without O_TRUNC the bytes around the fuses stay as they are, and without O_CREAT a file that
  // has vanished since the read is an error.
  int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Fail("cannot write " + file + ": " + std::strerror(errno));
  ssize_t written = pwrite(fd, fuses.data(), fuses.size(), static_cast<off_t>(offset));
  // The calls to fsync and close below may overwrite errno, so the value left by pwrite is kept
  // here.
  int write_error = errno;
  // A short write counts as a failure too, and fsync runs only after a complete one.
  bool synced = written == static_cast<ssize_t>(fuses.size()) && fsync(fd) == 0;
  if (close(fd) != 0) synced = false;
  if (!synced) {
    return Fail("cannot write " + file + ": " +
                std::strerror(written < 0 ? write_error : (errno ? errno : EIO)));
  }
  return 0;
}
