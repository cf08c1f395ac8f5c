// The archive file format, apart from any file: the framing of the header,
// the records an entry lookup yields, the lookup itself on a parsed header
// tree, and SHA-256 in the form the format writes it.
//
// File layout (all integers little-endian):
//   0   u32  4, the payload length of the size pickle
//   4   u32  S, the byte length of the header pickle
//   8   u32  P, the header pickle's payload length (writers store S - 4)
//   12  i32  L, the length of the header text
//   16  L    the header text: one JSON object, the root directory
//   ..  0-3  zero bytes up to a multiple of 4
//   8+S      the data area; a packed entry at header offset F starts at
//            absolute offset 8 + S + F.
//
// Everything here is pure computation over bytes and trees, so the fuzz
// target and the archive tool use it as the reader does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/values.h"

namespace brivanel {

// How deeply a header's JSON may nest (containers, the root object one):
// what readers accept and what the packer writes at most. Each folder
// level of an archive costs two (its entry and its "files" object).
inline constexpr size_t kMaxVeskHeaderNesting = 200;
static_assert(kMaxVeskHeaderNesting <= platform::base::JSONReader::kMaxDepth,
              "the platform's JSON reader and writer must take what a header holds");

enum class VeskAlgorithm : int32_t { kSha256 = 0, kNone = 1 };

struct VeskIntegrity {
  VeskAlgorithm algorithm = VeskAlgorithm::kNone;
  std::string hash;
  int32_t block_size = 0;
  std::vector<std::string> blocks;
};

struct VeskFileInfo {
  bool unpacked = false;
  bool executable = false;
  uint32_t size = 0;
  // Absolute offset in the archive file (the header size added); 0 for
  // unpacked entries.
  uint64_t offset = 0;
  // Only in archives whose header was checked against the integrity table.
  std::optional<VeskIntegrity> integrity;
};

enum class VeskEntryKind : int32_t { kFile = 1, kDirectory = 2, kLink = 3 };

namespace vesk {

// Bytes 0-7: the size pickle.
inline constexpr size_t kSizePickleLength = 8;

// The header pickle's length S from the first 8 bytes; nullopt unless the
// size pickle's payload length is exactly 4.
std::optional<uint32_t> ParseSizePickle(std::span<const uint8_t> bytes);

// The header text inside the S bytes of the header pickle; nullopt when the
// pickle's framing is malformed or the text does not fit in its payload.
std::optional<std::string_view> ParseHeaderPickle(std::span<const uint8_t> pickle);

// The first bytes of an archive whose header text is `header`: both pickles
// with the padding. The data area follows them.
std::string FrameHeader(std::string_view header);

// SHA-256 as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const uint8_t> data);
std::string Sha256Hex(std::string_view data);

// One component of an inner path as a header may name it. "", "." and ".."
// would let a name escape the side folder of unpacked entries, and a name
// holding a separator or NUL cannot be reached by any path; a header member
// with such a name counts as absent.
bool IsValidEntryName(std::string_view name);

// A parsed header: lookups on the tree of nodes. The tree is immutable; node
// pointers point into it.
class HeaderTree {
 public:
  // A link lookup may follow at most this many links in all, so that a
  // link cycle (direct, or through directories) ends as not found.
  static constexpr int kMaxLinkFollows = 64;

  struct Entry {
    const platform::base::Value::Dict* node = nullptr;
    // The entry's path from the root with every link on the way resolved.
    std::vector<std::string> resolved;
  };

  // `header_size` is added to every offset; `file_length` bounds every
  // entry's bytes; `require_integrity`: the header was validated, so every
  // packed entry must carry usable integrity (a fatal error otherwise).
  HeaderTree(platform::base::Value::Dict root, uint64_t header_size, uint64_t file_length,
             bool require_integrity);
  HeaderTree(HeaderTree&&) noexcept = default;
  HeaderTree& operator=(HeaderTree&&) noexcept = default;

  // Parses a header text: a JSON object (nesting limited as the platform's
  // reader limits it); nullopt for anything else.
  static std::optional<platform::base::Value::Dict> ParseJson(std::string_view header);

  // The node at `path` (components split at '/' and '\'), the final link not
  // followed.
  std::optional<Entry> Find(std::string_view path) const;

  // The file entry at `path`, following links. `resolved` (may be null)
  // gets the entry's resolved components.
  bool GetFileInfo(std::string_view path, VeskFileInfo* info,
                   std::vector<std::string>* resolved = nullptr) const;
  // The kind of the entry at `path` without following a final link; for
  // files also the information.
  bool Stat(std::string_view path, VeskEntryKind* kind, VeskFileInfo* info) const;
  // Child names of the directory at `path`, in ascending byte order.
  bool ReadDirectory(std::string_view path, std::vector<std::string>* names) const;
  // The link target of the entry at `path` (one level), else `path` itself.
  bool Realpath(std::string_view path, std::string* target) const;

  const platform::base::Value::Dict& root() const { return root_; }

 private:
  struct Budget {
    int links_left = kMaxLinkFollows;
  };

  std::optional<Entry> Find(std::string_view path, Budget& budget) const;
  bool Child(Entry& current, std::string_view name, Budget& budget) const;
  // The children of the entry's node, following the node's own link (which
  // moves `entry` to the link's target).
  const platform::base::Value::Dict* ChildrenOf(Entry& entry, Budget& budget) const;
  bool GetFileInfo(std::string_view path, VeskFileInfo* info,
                   std::vector<std::string>* resolved, Budget& budget) const;
  bool FillFileInfo(const platform::base::Value::Dict& node, VeskFileInfo* info) const;

  platform::base::Value::Dict root_;
  uint64_t header_size_;
  uint64_t file_length_;
  bool require_integrity_;
};

}  // namespace vesk
}  // namespace brivanel
