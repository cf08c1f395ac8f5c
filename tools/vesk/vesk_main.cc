// brivanel-vesk: packs application folders into archives and works with them.
//
//   brivanel-vesk pack <folder> <archive> [--block-size BYTES] [--unpack PATTERN]...
//                      [--dereference]
//   brivanel-vesk list <archive>
//   brivanel-vesk extract <archive> <path-inside> [<destination>]
//   brivanel-vesk integrity <executable> <output> <archive>...
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/archive/names.h"
#include "tools/vesk/vesk_pack.h"

namespace {

using brivanel::vesk_tool::PackOptions;
using platform::base::FilePath;

constexpr char kUsage[] =
    "usage:\n"
    "  brivanel-vesk pack <folder> <archive> [--block-size BYTES] [--unpack PATTERN]...\n"
    "                     [--dereference]\n"
    "      Packs the folder. Entries whose path inside the archive matches a\n"
    "      pattern (fnmatch; '*' also matches '/') go to <archive>.unpacked.\n"
    "      Links that lead out of the folder are left out with a warning, or\n"
    "      with --dereference stored as what they lead to; links that lead\n"
    "      nowhere are left out with a warning.\n"
    "  brivanel-vesk list <archive>\n"
    "  brivanel-vesk extract <archive> <path-inside> [<destination>]\n"
    "  brivanel-vesk integrity <executable> <output> <archive>...\n"
    "      Copies the executable to <output> with the archives' header hashes;\n"
    "      each archive (as given, or with its links resolved) must lie below\n"
    "      the output's folder.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "brivanel-vesk: %s\n", message.c_str());
  return 1;
}

// Takes plain decimal digits only, with no sign or spaces. The limit of 10 digits keeps `parsed`
// at 9999999999 or less, far from overflowing a long long, so the range test can wait until after
// the loop: 2147483647 passes, 2147483648 does not. Zero passes here and is refused by the
// packer's minimum. On failure *value is left alone.
bool ParseBlockSize(std::string_view text, int32_t* value) {
  if (text.empty() || text.size() > 10) return false;
  long long parsed = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    parsed = parsed * 10 + (c - '0');
  }
  if (parsed > 0x7fffffff) return false;
  *value = static_cast<int32_t>(parsed);
  return true;
}

int Pack(const std::vector<std::string>& args) {
  PackOptions options;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    // Options and the two paths may come in any order. An option that lacks its value because it
    // stands last fails this test and ends in the "--" branch below, which prints the usage.
    if (args[i] == "--block-size" && i + 1 < args.size()) {
      if (!ParseBlockSize(args[++i], &options.block_size)) {
        return Fail("--block-size takes a number of bytes");
      }
    } else if (args[i] == "--unpack" && i + 1 < args.size()) {
      options.unpack.push_back(args[++i]);
    } else if (args[i] == brivanel::vesk::kDereferenceOption) {
      options.dereference = true;
    } else if (args[i] == brivanel::vesk::kTestSmallBlocksOption) {
      // Lowers the packer's minimum block size to 1. The usage text does not list this option.
      options.allow_small_blocks_for_testing = true;
    } else if (args[i].starts_with("--")) {
      // A folder or archive whose name begins with "--" therefore has to be given as a path such
      // as ./--name.
      return Usage();
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 2) return Usage();
  options.source = FilePath(positional[0]);
  options.output = FilePath(positional[1]);
  std::vector<std::string> warnings;
  std::string message = brivanel::vesk_tool::Pack(options, &warnings);
  // Warnings are printed before the result is looked at, so they also appear when packing failed.
  for (const std::string& warning : warnings) {
    std::fprintf(stderr, "brivanel-vesk: warning: %s\n", warning.c_str());
  }
  // The library functions return an error text, and an empty one means success; that becomes the
  // exit status here.
  return message.empty() ? 0 : Fail(message);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "pack") return Pack(args);
  // A known command with the wrong number of arguments matches none of these tests and falls
  // through to the usage at the end.
  if (command == "list" && args.size() == 1) {
    std::vector<std::string> lines;
    std::string message = brivanel::vesk_tool::List(FilePath(args[0]), &lines);
    if (!message.empty()) return Fail(message);
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    return 0;
  }
  if (command == "extract" && (args.size() == 2 || args.size() == 3)) {
    // Without a destination the file lands in the current directory under its own name: a/b.txt is
    // written to b.txt.
    FilePath destination =
        args.size() == 3 ? FilePath(args[2]) : FilePath(args[1]).BaseName();
    std::string message =
        brivanel::vesk_tool::Extract(FilePath(args[0]), args[1], destination);
    return message.empty() ? 0 : Fail(message);
  }
  // Three arguments are the least that make sense: the executable, the output and one archive. The
  // archives start at index 2.
  if (command == "integrity" && args.size() >= 3) {
    std::vector<FilePath> archives;
    for (size_t i = 2; i < args.size(); ++i) archives.emplace_back(args[i]);
    std::string message =
        brivanel::vesk_tool::WriteIntegrity(FilePath(args[0]), FilePath(args[1]), archives);
    return message.empty() ? 0 : Fail(message);
  }
  return Usage();
}
