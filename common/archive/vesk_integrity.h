// Archive integrity: the table of header hashes kept in the executable, the
// decision which archives must be checked, and the hash checks themselves.
//
// With the archive-integrity fuse on, an archive that lies below the
// executable's folder must be listed in the table; its header text must hash
// to the listed value, and every packed entry must then carry its own hashes,
// which the readers of entry bytes check. Every mismatch ends the process.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/archive/vesk_format.h"
#include "platform/base/file_path.h"

namespace brivanel {

// Lower-cased archive path relative to the executable's folder -> the
// header's integrity (SHA-256, lower-cased hash, no blocks).
using VeskIntegrityTable = std::map<std::string, VeskIntegrity, std::less<>>;

// Parses the table's JSON text. Malformed elements are skipped with a
// warning naming their index; a later element with the same file replaces an
// earlier one. nullopt when the text is not JSON or not an array.
std::optional<VeskIntegrityTable> ParseIntegrityTable(std::string_view text);

// The table from the executable's own image, loaded once per process. A
// missing, empty or malformed table is fatal.
const VeskIntegrityTable& LoadIntegrityConfig();

// The table text as it lies in the executable (empty when none was written).
std::string ReadEmbeddedIntegrityTable();

// Whether an archive must be checked, and the key it is listed under.
struct VeskIntegrityScope {
  bool must_check = false;
  // The archive's path relative to the executable's canonical folder, in
  // the first of its forms that lies below that folder: as written (made
  // absolute, "." and ".." taken out without following links), with its
  // links resolved, or its resolved folder plus its name. Absent when none
  // does although the archive must be checked (a form could not be made
  // absolute); such an archive cannot be listed.
  std::optional<platform::base::FilePath> relative_path;
};

// `archive_path` is the archive as opened; `descriptor` (-1 if none) its
// open file, whose canonical path is its resolved form, so that the file
// read is the file checked. The archive must be checked when any of its
// forms lies below the executable's folder or cannot be made absolute, or
// when the open file is (same device and inode) an archive listed in the
// table, however it was named: it is then checked under that listing.
// Fatal when the executable's own path is unknown.
VeskIntegrityScope GetVeskPathForIntegrity(const platform::base::FilePath& archive_path,
                                           int descriptor);

// The header integrity listed for the archive at `relative_path`. Fatal
// when the archive is not listed.
VeskIntegrity GetIntegrityForArchive(const platform::base::FilePath& relative_path);

// Checks an archive's header text against the table; returns only when it
// matches.
void CheckHeaderIntegrityOrDie(std::string_view header_text, const VeskIntegrityScope& scope,
                               const platform::base::FilePath& archive_path);

// Returns when the SHA-256 of `data` is the integrity's hash; otherwise (or
// for any other algorithm) ends the process.
void ValidateIntegrityOrDie(std::span<const uint8_t> data, const VeskIntegrity& integrity);

}  // namespace brivanel
