// The archive tool's work, as a library so that tests make their fixture
// archives with the same code: packing a folder, listing and extracting
// entries, and writing the integrity table into a copy of the executable.
// Every operation answers an empty text on success or a message saying what
// went wrong; none leaves a half-written output behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/file_path.h"

namespace brivanel::vesk_tool {

struct PackOptions {
  platform::base::FilePath source;
  platform::base::FilePath output;
  // Bytes per integrity block; at least 1024, which the page loader's range
  // handling needs.
  int32_t block_size = 4 * 1024 * 1024;
  // Entries whose path inside the archive (with '/' separators) matches one
  // of these fnmatch(3) patterns are left in the side folder; '*' also
  // matches '/'.
  std::vector<std::string> unpack;
  // A link whose target lies outside the folder is stored as the file or
  // folder it leads to, instead of being left out.
  bool dereference = false;
  // For tests only: any positive block size.
  bool allow_small_blocks_for_testing = false;
};

inline constexpr int32_t kMinBlockSize = 1024;

// Links inside the folder are stored as links. A link that leads out of the
// folder (without `dereference`) or nowhere is left out, with a line in
// `warnings` (when given); only an entry that cannot be read or stored ends
// the pack.
std::string Pack(const PackOptions& options, std::vector<std::string>* warnings = nullptr);

// Every entry's path, depth first in name order; a folder's path ends in
// '/', a link is shown as "path -> target".
std::string List(const platform::base::FilePath& archive, std::vector<std::string>* lines);

// Writes the file entry at `inner` to `destination` (links followed,
// unpacked entries taken from the side folder).
std::string Extract(const platform::base::FilePath& archive, const std::string& inner,
                    const platform::base::FilePath& destination);

// Copies `executable` to `output` with an integrity table listing each
// archive's header hash under its path relative to the output's folder (each
// must lie below that folder).
std::string WriteIntegrity(const platform::base::FilePath& executable,
                           const platform::base::FilePath& output,
                           const std::vector<platform::base::FilePath>& archives);

}  // namespace brivanel::vesk_tool
