/*
 * Reads and writes the framing around an archive's header text and answers lookups on the parsed
 * tree. A reader gets the header length from ParseSizePickle, the text from ParseHeaderPickle and
 * the root object from ParseJson, then builds a HeaderTree from it. Public lookups start in Find,
 * which steps through the path with Child; Child asks ChildrenOf, which may call Find again for a
 * link. One Budget is passed by reference through that recursion, so it ends even on cycles. Bad
 * input gives nullopt or false, but unusable integrity in a tree that requires it ends the
 * process.
 */
#include "common/archive/vesk_format.h"

#include <openssl/evp.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <utility>

#include "common/archive/names.h"
#include "platform/base/json.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"

namespace brivanel::vesk {

using platform::base::Value;

namespace {

// Builds the value byte by byte, so neither alignment nor the machine's byte order matters. The
// caller must have checked that four bytes are there.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void AppendU32(std::string* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Accepts decimal digits alone, with no sign or space. A number too large for 64 bits, such as
// 18446744073709551616, fails in from_chars instead of wrapping.
bool ParseOffset(const std::string& text, uint64_t* value) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

[[noreturn]] void IntegrityFatal(std::string_view reason) {
  LOG(FATAL) << kIntegrityFailure << reason;
  __builtin_unreachable();
}

}  // namespace

std::optional<uint32_t> ParseSizePickle(std::span<const uint8_t> bytes) {
  if (bytes.size() < kSizePickleLength) return std::nullopt;
  if (ReadU32(bytes.data()) != 4) return std::nullopt;
  return ReadU32(bytes.data() + 4);
}

// The returned view points into `pickle`, which must outlive it. For the text {} the pickle is 12
// bytes: payload length 8, text length 2, the text and two zero bytes; header_length is then 12 -
// 8 = 4.
std::optional<std::string_view> ParseHeaderPickle(std::span<const uint8_t> pickle) {
  const uint64_t total = pickle.size();
  if (total < 4) return std::nullopt;
  const uint64_t payload_length = ReadU32(pickle.data());
  // The pickle's own header is everything before the payload: a positive
  // multiple of 4 that fits.
  if (payload_length >= total) return std::nullopt;
  const uint64_t header_length = total - payload_length;
  if (header_length % 4 != 0) return std::nullopt;
  const uint8_t* payload = pickle.data() + header_length;
  if (payload_length < 4) return std::nullopt;
  const int32_t text_length = static_cast<int32_t>(ReadU32(payload));
  // A length with the top bit set turns negative and is refused. The check above for at least 4
  // payload bytes keeps the subtraction from wrapping.
  if (text_length < 0 || static_cast<uint64_t>(text_length) > payload_length - 4) {
    return std::nullopt;
  }
  return std::string_view(reinterpret_cast<const char*>(payload + 4),
                          static_cast<size_t>(text_length));
}

std::string FrameHeader(std::string_view header) {
  // Leaves room for the padding and the two length fields, so the sums below cannot overflow and
  // the text length fits its signed field.
  CHECK_LE(header.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max() - 16));
  // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8. The text length written below is the
  // unpadded one, so readers drop the zero bytes.
  const uint32_t padded = static_cast<uint32_t>((header.size() + 3) / 4 * 4);
  const uint32_t pickle_length = 8 + padded;
  std::string out;
  out.reserve(8 + pickle_length);
  AppendU32(&out, 4);
  AppendU32(&out, pickle_length);
  AppendU32(&out, pickle_length - 4);
  AppendU32(&out, static_cast<uint32_t>(header.size()));
  out.append(header);
  out.append(padded - header.size(), '\0');
  return out;
}

std::string Sha256Hex(std::span<const uint8_t> data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  CHECK(EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) == 1);
  return platform::base::ToLowerASCII(platform::base::HexEncode(digest, length));
}

std::string Sha256Hex(std::string_view data) {
  return Sha256Hex(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

bool IsValidEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

HeaderTree::HeaderTree(Value::Dict root, uint64_t header_size, uint64_t file_length,
                       bool require_integrity)
    : root_(std::move(root)),
      header_size_(header_size),
      file_length_(file_length),
      require_integrity_(require_integrity) {}

std::optional<Value::Dict> HeaderTree::ParseJson(std::string_view header) {
  auto result = platform::base::JSONReader::Read(header, platform::base::JSON_PARSE_RFC,
                                                 kMaxVeskHeaderNesting);
  if (!result.has_value() || !result->is_dict()) return std::nullopt;
  return std::move(result->GetDict());
}

std::optional<HeaderTree::Entry> HeaderTree::Find(std::string_view path) const {
  Budget budget;
  return Find(path, budget);
}

std::optional<HeaderTree::Entry> HeaderTree::Find(std::string_view path, Budget& budget) const {
  // The node pointer may be the address of root_ itself, so an Entry must not be used after the
  // tree is moved or destroyed.
  Entry entry{&root_, {}};
  if (path.empty()) return entry;
  // Every '/' and '\' separates; an empty component restarts at the root.
  size_t start = 0;
  // Runs one step past the end so that the last component is handled like the others. "a//b" gives
  // "a", "" and "b", and so finds "b" in the root; "a/" ends at the root.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    if (!Child(entry, path.substr(start, i - start), budget)) return std::nullopt;
    start = i + 1;
  }
  return entry;
}

const Value::Dict* HeaderTree::ChildrenOf(Entry& entry, Budget& budget) const {
  if (const std::string* link = entry.node->FindString(kLinkKey)) {
    // 64 follows pass and the 65th fails. The count covers the whole lookup, not one chain, so
    // links that lead through further links cannot multiply the work.
    if (--budget.links_left < 0) return nullptr;
    std::optional<Entry> target = Find(*link, budget);
    if (!target) return nullptr;
    // Replaces the resolved path too: if "l" links to "d", looking up "l/f" ends with the
    // components "d" and "f".
    entry = std::move(*target);
  }
  return entry.node->FindDict(kChildrenKey);
}

bool HeaderTree::Child(Entry& current, std::string_view name, Budget& budget) const {
  if (name.empty()) {
    current.node = &root_;
    current.resolved.clear();
    return true;
  }
  // Checked before the lookup, so `resolved` never holds a name that could step out of a folder.
  if (!IsValidEntryName(name)) return false;
  const Value::Dict* children = ChildrenOf(current, budget);
  if (!children) return false;
  const Value::Dict* child = children->FindDict(name);
  if (!child) return false;
  current.node = child;
  current.resolved.emplace_back(name);
  return true;
}

bool HeaderTree::GetFileInfo(std::string_view path, VeskFileInfo* info,
                             std::vector<std::string>* resolved) const {
  Budget budget;
  return GetFileInfo(path, info, resolved, budget);
}

bool HeaderTree::GetFileInfo(std::string_view path, VeskFileInfo* info,
                             std::vector<std::string>* resolved, Budget& budget) const {
  std::optional<Entry> entry = Find(path, budget);
  if (!entry) return false;
  if (const std::string* link = entry->node->FindString(kLinkKey)) {
    if (--budget.links_left < 0) return false;
    // A link's text is a path from the root, not from the link's folder. `resolved` is filled by
    // the innermost call, so it names the final target.
    return GetFileInfo(*link, info, resolved, budget);
  }
  if (!FillFileInfo(*entry->node, info)) return false;
  if (resolved) *resolved = std::move(entry->resolved);
  return true;
}

// Writes `info` only on success. A directory node without a size fails at the first check.
bool HeaderTree::FillFileInfo(const Value::Dict& node, VeskFileInfo* info) const {
  std::optional<int> size = node.FindInt(kSizeKey);
  if (!size || *size < 0) return false;
  VeskFileInfo result;
  result.size = static_cast<uint32_t>(*size);
  if (std::optional<bool> unpacked = node.FindBool(kUnpackedKey)) {
    result.unpacked = *unpacked;
    // Returns before offset, executable flag and integrity are read, so an unpacked entry keeps
    // their defaults.
    if (result.unpacked) {
      *info = std::move(result);
      return true;
    }
  }
  const std::string* offset_text = node.FindString(kOffsetKey);
  uint64_t offset = 0;
  if (!offset_text || !ParseOffset(*offset_text, &offset)) return false;
  // The entry's bytes must lie inside the file: checked before anyone
  // allocates or reads for it, without overflow.
  if (offset > std::numeric_limits<uint64_t>::max() - header_size_) return false;
  const uint64_t absolute = offset + header_size_;
  // The first test keeps the subtraction from wrapping. With a header size of 100, a file length
  // of 150 and offset 20, the entry starts at 120: size 30 fits, 31 is refused.
  if (absolute > file_length_ || result.size > file_length_ - absolute) return false;
  result.offset = absolute;
  if (std::optional<bool> executable = node.FindBool(kExecutableKey)) {
    result.executable = *executable;
  }
  if (require_integrity_) {
    const Value::Dict* integrity = node.FindDict(kIntegrityKey);
    const std::string* algorithm = integrity ? integrity->FindString(kAlgorithmKey) : nullptr;
    const std::string* hash = integrity ? integrity->FindString(kHashKey) : nullptr;
    std::optional<int> block_size =
        integrity ? integrity->FindInt(kBlockSizeKey) : std::optional<int>();
    const Value::List* blocks = integrity ? integrity->FindList(kBlocksKey) : nullptr;
    if (algorithm && hash && block_size && *block_size > 0 && blocks) {
      std::vector<std::string> block_hashes;
      block_hashes.reserve(blocks->size());
      for (const Value& block : *blocks) {
        if (!block.is_string()) IntegrityFatal(kBlockNotText);
        block_hashes.push_back(block.GetString());
      }
      if (*algorithm == kSha256Name) {
        result.integrity =
            VeskIntegrity{VeskAlgorithm::kSha256, *hash, *block_size, std::move(block_hashes)};
      }
    }
    // Reached when a member is missing or mistyped, the block size is not positive or the
    // algorithm is another one. It is fatal, not false, so that a checked archive never yields a
    // packed entry without hashes.
    if (!result.integrity) IntegrityFatal(kNoEntryIntegrity);
  }
  *info = std::move(result);
  return true;
}

bool HeaderTree::Stat(std::string_view path, VeskEntryKind* kind, VeskFileInfo* info) const {
  std::optional<Entry> entry = Find(path);
  if (!entry) return false;
  // Tested before the children, so a node with both members counts as a link. For links and
  // directories `info` is left as it was.
  if (entry->node->contains(kLinkKey)) {
    *kind = VeskEntryKind::kLink;
    return true;
  }
  if (entry->node->contains(kChildrenKey)) {
    *kind = VeskEntryKind::kDirectory;
    return true;
  }
  *kind = VeskEntryKind::kFile;
  return FillFileInfo(*entry->node, info);
}

bool HeaderTree::ReadDirectory(std::string_view path, std::vector<std::string>* names) const {
  Budget budget;
  std::optional<Entry> entry = Find(path, budget);
  if (!entry) return false;
  const Value::Dict* children = ChildrenOf(*entry, budget);
  if (!children) return false;
  for (const auto& [name, child] : *children) {
    // Applies the same conditions as Child, so a listed name can also be looked up. Names are
    // appended; what `names` already held stays.
    if (IsValidEntryName(name) && child.is_dict()) names->push_back(name);
  }
  return true;
}

// Reads a link at the end of the path alone. With "l" linking to a folder, "l/f" comes back
// unchanged if "f" is a file, and a link's target is returned without checking that it exists.
bool HeaderTree::Realpath(std::string_view path, std::string* target) const {
  std::optional<Entry> entry = Find(path);
  if (!entry) return false;
  if (const std::string* link = entry->node->FindString(kLinkKey)) {
    *target = *link;
  } else {
    *target = std::string(path);
  }
  return true;
}

}  // namespace brivanel::vesk
