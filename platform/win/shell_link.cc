/*
 * Reads, edits and writes shell-link files, holding a link between reading and writing as one
 * ShellLinkFile. Reading loads the whole file into memory, and ParseShellLink walks it through a
 * bounds-checked Reader, with nested readers for the parts that carry their own sizes. Creating or
 * updating starts from an empty or a parsed ShellLinkFile, changes the fields whose option bits
 * are set, serializes it through a Writer and renames a finished temporary file into place. Parser
 * and serializer must agree on the order of the parts, since the format marks the optional ones by
 * header flags alone. Parts the code does not interpret are carried as raw bytes so that an update
 * keeps them.
 */
#include "platform/win/shell_link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/base/strings.h"
#include "platform/win/internal.h"

namespace platform::win {
namespace {

constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint32_t kTerminalBlockMax = 4;  // a block size below 4 ends the list
// Marks the one kind of extra-data block that is taken apart into properties; blocks with other
// signatures are kept whole.
constexpr uint32_t kPropertyStoreSignature = 0xA0000009;
constexpr uint32_t kStorageVersion = 0x53505331;  // "1SPS"
// The property storage whose values are named by strings.
constexpr GUID kNamedPropertiesFormat = {
    0xD5CDD505, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};
constexpr uint16_t VT_CLSID = 72;
constexpr uint32_t kLinkInfoVolumeIdAndLocalBasePath = 0x1;
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeArchive = 0x20;
// Extra-data blocks that describe the target; stale once it changes.
constexpr uint32_t kTargetBlocks[] = {
    0xA0000001,  // environment-variable target
    0xA0000003,  // link tracker
    0xA0000005,  // special folder
    0xA000000B,  // known folder
    0xA000000C,  // item-id list of newer systems
};

// Bounded little-endian reading: every read checks the bytes left, and a
// failed read fails every later one.
class Reader {
 public:
  // The reader borrows the bytes, and the spans Take returns point into the same memory, so the
  // underlying buffer must outlive both.
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Values read after a failure are zero or empty, so a caller can read a run of fields and test
  // ok() once, before it relies on them.
  bool ok() const { return ok_; }
  size_t position() const { return position_; }
  // Gives 0 after a failure, so a size compared with it is refused unless that size is zero too.
  size_t remaining() const { return ok_ ? bytes_.size() - position_ : 0; }

  template <typename T>
  T Read() {
    T value{};
    if (!Need(sizeof(T))) return value;
    // The value is assembled byte by byte, least significant first, so neither the host's byte
    // order nor the alignment of the position matters: 4C 00 00 00 reads as 0x4C.
    for (size_t i = 0; i < sizeof(T); ++i)
      value |= static_cast<T>(static_cast<T>(bytes_[position_ + i]) << (8 * i));
    position_ += sizeof(T);
    return value;
  }
  GUID ReadGuid() {
    GUID guid{};
    guid.Data1 = Read<uint32_t>();
    guid.Data2 = Read<uint16_t>();
    guid.Data3 = Read<uint16_t>();
    // The last eight bytes of a GUID are stored in plain order, while the three fields before them
    // are little-endian numbers.
    for (uint8_t& b : guid.Data4) b = Read<uint8_t>();
    return guid;
  }
  std::span<const uint8_t> Take(size_t size) {
    if (!Need(size)) return {};
    std::span<const uint8_t> part = bytes_.subspan(position_, size);
    position_ += size;
    return part;
  }
  void Fail() { ok_ = false; }

 private:
  bool Need(size_t size) {
    // position_ stays at or below the size, so the subtraction cannot wrap; adding size to
    // position_ instead could overflow for a huge size.
    if (!ok_ || size > bytes_.size() - position_) ok_ = false;
    return ok_;
  }

  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
  bool ok_ = true;
};

// Builds the output in a growing buffer, little-endian to match Reader. Sizes that depend on later
// content are put as a zero first and filled in by PatchU32.
class Writer {
 public:
  template <typename T>
  void Put(T value) {
    for (size_t i = 0; i < sizeof(T); ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  void PutGuid(const GUID& guid) {
    Put(guid.Data1);
    Put(guid.Data2);
    Put(guid.Data3);
    for (uint8_t b : guid.Data4) Put(b);
  }
  void PutBytes(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  // Overwrites 4 bytes at `at` (a size known only afterwards).
  void PatchU32(size_t at, uint32_t value) {
    // The four bytes must already have been put; `at` is the size() noted just before the
    // placeholder, and it is not checked here.
    for (size_t i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  size_t size() const { return bytes_.size(); }
  // Moves the buffer out, so this is the last call on a writer.
  std::vector<uint8_t> Finish() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// A NUL-ended ANSI text starting at `offset` of `bytes`, read as Latin-1;
// nullopt when no NUL ends it inside `bytes`.
std::optional<std::u16string> AnsiAt(std::span<const uint8_t> bytes, size_t offset) {
  if (offset >= bytes.size()) return std::nullopt;
  std::u16string text;
  for (size_t i = offset; i < bytes.size(); ++i) {
    if (bytes[i] == 0) return text;
    text.push_back(bytes[i]);
  }
  return std::nullopt;
}

// Reads UTF-16 little-endian text up to its NUL, with nullopt when no NUL is found in the bytes.
// It works on byte pairs, so the offset may be odd, as it can be in what MakeLinkInfo lays out.
std::optional<std::u16string> WideAt(std::span<const uint8_t> bytes, size_t offset) {
  if (offset >= bytes.size()) return std::nullopt;
  std::u16string text;
  for (size_t i = offset; i + 1 < bytes.size(); i += 2) {
    char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == 0) return text;
    text.push_back(c);
  }
  return std::nullopt;
}

// The target a LinkInfo names: the local base path and the common path
// suffix, the UTF-16 forms where given; empty for a network-only target.
std::optional<std::u16string> ParseLinkInfo(std::span<const uint8_t> info) {
  Reader r(info);
  r.Read<uint32_t>();  // size, checked by the caller
  const uint32_t header_size = r.Read<uint32_t>();
  const uint32_t flags = r.Read<uint32_t>();
  const uint32_t volume_id_offset = r.Read<uint32_t>();
  const uint32_t base_offset = r.Read<uint32_t>();
  r.Read<uint32_t>();  // the network link's offset
  const uint32_t suffix_offset = r.Read<uint32_t>();
  uint32_t base_offset_unicode = 0, suffix_offset_unicode = 0;
  // A header of 0x24 bytes or more has two further offsets, for the UTF-16 texts. With the shorter
  // 0x1C header they stay 0, which below means the ANSI forms are used.
  if (header_size >= 0x24) {
    base_offset_unicode = r.Read<uint32_t>();
    suffix_offset_unicode = r.Read<uint32_t>();
  }
  // 0x1C is the seven 32-bit fields every header has. Nothing read above is used until this check
  // has passed.
  if (!r.ok() || header_size < 0x1C || header_size > info.size()) return std::nullopt;
  std::u16string base;
  if (flags & kLinkInfoVolumeIdAndLocalBasePath) {
    // The volume id must lie inside the structure.
    Reader volume(info);
    // Moving to the offset with Take makes an offset past the end fail the reader, which the check
    // after the size read then catches.
    volume.Take(volume_id_offset);
    const uint32_t volume_size = volume.Read<uint32_t>();
    // volume.ok() must come first: it proves that the offset plus four bytes lies inside `info`,
    // so the subtraction at the end cannot wrap.
    if (!volume.ok() || volume_size < 0x10 || volume_size > info.size() - volume_id_offset)
      return std::nullopt;
    std::optional<std::u16string> text =
        base_offset_unicode ? WideAt(info, base_offset_unicode) : AnsiAt(info, base_offset);
    if (!text) return std::nullopt;
    base = std::move(*text);
  }
  // The suffix is required even when it is empty, so a missing NUL refuses the link. Without a
  // local base path the suffix alone becomes the result.
  std::optional<std::u16string> suffix =
      suffix_offset_unicode ? WideAt(info, suffix_offset_unicode) : AnsiAt(info, suffix_offset);
  if (!suffix) return std::nullopt;
  return base + *suffix;
}

// Reads one property storage: version, format GUID, then values until a zero size. A storage with
// string names is kept whole in named_storages, because its entries do not have the integer ids
// the loop below expects.
bool ParseStorage(std::span<const uint8_t> storage, ShellLinkFile* link) {
  Reader r(storage);
  r.Read<uint32_t>();  // size, checked by the caller
  if (r.Read<uint32_t>() != kStorageVersion) return false;
  const GUID format = r.ReadGuid();
  if (!r.ok()) return false;
  if (format == kNamedPropertiesFormat) {
    link->named_storages.emplace_back(storage.begin(), storage.end());
    return true;
  }
  while (true) {
    const uint32_t value_size = r.Read<uint32_t>();
    if (!r.ok()) return false;
    if (value_size == 0) return true;
    // Size, id, a reserved byte and at least the value's type and padding.
    if (value_size < 13 || value_size - 4 > r.remaining()) return false;
    const uint32_t id = r.Read<uint32_t>();
    r.Read<uint8_t>();
    // The stored size counts itself (4), the id (4) and the reserved byte (1), so the value is the
    // size less 9. A class id value of 20 bytes is stored with size 29.
    std::span<const uint8_t> value = r.Take(value_size - 9);
    if (!r.ok()) return false;
    link->properties.push_back({format, id, std::vector<uint8_t>(value.begin(), value.end())});
  }
}

// Splits a property store into storages, ended by a zero size. Properties are appended to `link`,
// so several stores in one link add up; on false `link` may be partly filled, and ParseShellLink
// then drops it.
bool ParsePropertyStore(std::span<const uint8_t> store, ShellLinkFile* link) {
  Reader r(store);
  while (true) {
    const size_t start = r.position();
    const uint32_t size = r.Read<uint32_t>();
    if (!r.ok()) return false;
    if (size == 0) return true;
    // 24 is the smallest storage that can hold its size (4), version (4) and format GUID (16).
    if (size < 24 || size - 4 > r.remaining()) return false;
    r.Take(size - 4);
    // The storage is passed with its size field, since a named storage is kept and later written
    // back with it.
    if (!ParseStorage(store.subspan(start, size), link)) return false;
  }
}

bool IsTargetBlock(uint32_t signature) {
  return std::find(std::begin(kTargetBlocks), std::end(kTargetBlocks), signature) !=
         std::end(kTargetBlocks);
}

// Converts to a count of 100-nanosecond steps since 1601. The Unix epoch itself gives 11644473600
// * 10000000 = 116444736000000000; times before 1601 give 0, as the result is unsigned.
uint64_t ToFileTime(const struct timespec& time) {
  constexpr int64_t kEpochDifference = 11644473600;  // 1601 to 1970, in seconds
  if (time.tv_sec < -kEpochDifference) return 0;
  return static_cast<uint64_t>(time.tv_sec + kEpochDifference) * 10000000u +
         static_cast<uint64_t>(time.tv_nsec / 100);
}

// The target's attributes, size and times, as the shell records them.
void DescribeTarget(const std::string& target, ShellLinkFile* link) {
  // Cleared first, so a target that is empty or cannot be examined leaves zeros and not the
  // details of an earlier target.
  link->file_attributes = 0;
  link->file_size = 0;
  link->creation_time = link->access_time = link->write_time = 0;
  struct stat info;
  if (target.empty() || stat(target.c_str(), &info) != 0) return;
  link->file_attributes = S_ISDIR(info.st_mode) ? kFileAttributeDirectory : kFileAttributeArchive;
  // The format's size field has 32 bits, so the cast keeps the low ones: a file of 5 GiB is
  // recorded as 1 GiB.
  link->file_size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint32_t>(info.st_size);
  link->write_time = ToFileTime(info.st_mtim);
  link->access_time = ToFileTime(info.st_atim);
  // struct stat has no creation time on Linux; the inode's last status change fills the field.
  link->creation_time = ToFileTime(info.st_ctim);
}

// Gives nullopt for what cannot be opened, is not a regular file or is larger than
// kMaxShellLinkSize.
std::optional<std::vector<uint8_t>> ReadLinkFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<uint64_t>(info.st_size) <= kMaxShellLinkSize) {
    // One byte more than the limit is asked for, so a file that grew past it after fstat shows up
    // as too long and is not silently cut at the limit.
    bytes.resize(kMaxShellLinkSize + 1);
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // Both the end of the file and a read error stop here; a link left short by an error is then
      // up to the parser, which insists on the closing block.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
  } else {
    close(fd);
    return std::nullopt;
  }
  close(fd);
  // It may have grown since it was measured.
  if (bytes.size() > kMaxShellLinkSize) return std::nullopt;
  return bytes;
}

// Reads the mask from /proc because umask() can report it only by setting a new one, which would
// briefly affect files made by other threads. 022 is used when the line is not found.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(strtol(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

// Writes `bytes` to a new file beside `path` and renames it over `path`.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temp = path + ".XXXXXX";
  // mkostemp replaces the X's in place, hence the mutable data(). The temporary file shares the
  // directory of `path`, as rename cannot cross file systems.
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  struct stat existing;
  const mode_t mode = stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                          ? (existing.st_mode & 07777)
                          : (0666 & ~CurrentUmask());
  // mkostemp creates the file for its owner alone (0600), so the mode is set here: that of the
  // file being replaced, or what a newly created file would get, such as 0644 with a mask of 022.
  bool ok = fchmod(fd, mode) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  // The data is flushed before the rename, so that a crash cannot leave the link's name on a file
  // whose contents never reached the disk.
  ok = ok && fsync(fd) == 0;
  // close stands before `&& ok` so that it runs even after an earlier failure; the other way round
  // the descriptor would leak.
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

std::u16string Wide(const std::string& text) { return base::UTF8ToUTF16(text); }
std::string Narrow(const std::u16string& text) { return base::UTF16ToUTF8(text); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Returns the first match. The pointer goes into `properties` and is no longer valid once that
// vector is changed.
const StoredProperty* ShellLinkFile::FindProperty(const PROPERTYKEY& key) const {
  for (const StoredProperty& p : properties)
    if (p.format == key.fmtid && p.id == key.pid) return &p;
  return nullptr;
}

// Replaces the first match in place, so a property keeps its position in the written file; a new
// key goes to the end.
void ShellLinkFile::SetProperty(const PROPERTYKEY& key, std::vector<uint8_t> value) {
  for (StoredProperty& p : properties) {
    if (p.format == key.fmtid && p.id == key.pid) {
      p.value = std::move(value);
      return;
    }
  }
  properties.push_back({key.fmtid, key.pid, std::move(value)});
}

// Erases every match, so a duplicate entry from a parsed file cannot reappear once the first is
// gone.
void ShellLinkFile::RemoveProperty(const PROPERTYKEY& key) {
  std::erase_if(properties, [&](const StoredProperty& p) {
    return p.format == key.fmtid && p.id == key.pid;
  });
}

// Takes the parts in the order of the format: header, item-id list, LinkInfo, strings, extra data.
// Any part that does not fit gives nullopt, so a caller never sees a half-read link.
std::optional<ShellLinkFile> ParseShellLink(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxShellLinkSize) return std::nullopt;
  Reader r(bytes);
  ShellLinkFile link;
  // The header must state its own fixed size and the shell link class id; this is what tells a
  // link from any other file.
  if (r.Read<uint32_t>() != kHeaderSize || !(r.ReadGuid() == CLSID_ShellLink)) return std::nullopt;
  link.link_flags = r.Read<uint32_t>();
  link.file_attributes = r.Read<uint32_t>();
  link.creation_time = r.Read<uint64_t>();
  link.access_time = r.Read<uint64_t>();
  link.write_time = r.Read<uint64_t>();
  link.file_size = r.Read<uint32_t>();
  link.icon_index = static_cast<int32_t>(r.Read<uint32_t>());
  link.show_command = r.Read<uint32_t>();
  link.hot_key = r.Read<uint16_t>();
  r.Take(10);  // reserved
  if (!r.ok()) return std::nullopt;

  // The list's 16-bit size does not count itself. A list of one 20-byte item and its zero end has
  // size 22: the item's own size field says 20, and the end takes 2.
  if (link.link_flags & kHasLinkTargetIdList) {
    const uint16_t list_size = r.Read<uint16_t>();
    std::span<const uint8_t> list = r.Take(list_size);
    if (!r.ok()) return std::nullopt;
    // Items of at least their own size field, ending with a zero one.
    Reader items(list);
    while (true) {
      const uint16_t item_size = items.Read<uint16_t>();
      if (!items.ok()) return std::nullopt;
      if (item_size == 0) break;
      if (item_size < 2) return std::nullopt;
      // An item that runs past the list fails the reader here, and the next pass notices it. The
      // check for sizes below 2 must come first, or this subtraction would wrap.
      items.Take(item_size - 2u);
    }
    // The zero item must be the very end of the list; bytes after it refuse the link.
    if (items.remaining() != 0) return std::nullopt;
    link.id_list.assign(list.begin(), list.end());
  }

  if (link.link_flags & kHasLinkInfo) {
    const size_t start = r.position();
    const uint32_t info_size = r.Read<uint32_t>();
    if (!r.ok() || info_size < 0x1C || info_size - 4 > r.remaining()) return std::nullopt;
    r.Take(info_size - 4);
    // The span starts at the size field, because the offsets inside a LinkInfo count from its
    // first byte.
    std::span<const uint8_t> info = bytes.subspan(start, info_size);
    std::optional<std::u16string> target = ParseLinkInfo(info);
    if (!target) return std::nullopt;
    link.target = std::move(*target);
    link.link_info.assign(info.begin(), info.end());
  }

  const bool unicode = link.link_flags & kIsUnicode;
  // Reads one counted string if its flag is set. The count is in characters, so a count of 5 takes
  // 10 bytes in a Unicode link and 5 otherwise, and there is no NUL. A set flag with count 0 gives
  // an empty string, which differs from an absent one.
  auto read_string = [&](uint32_t flag, std::optional<std::u16string>* out) {
    if (!(link.link_flags & flag) || !r.ok()) return;
    const uint16_t count = r.Read<uint16_t>();
    std::span<const uint8_t> chars = r.Take(unicode ? size_t{count} * 2 : count);
    if (!r.ok()) return;
    std::u16string text;
    text.reserve(count);
    for (size_t i = 0; i < count; ++i)
      text.push_back(unicode ? static_cast<char16_t>(chars[2 * i] | (chars[2 * i + 1] << 8))
                             : static_cast<char16_t>(chars[i]));
    *out = std::move(text);
  };
  // The calls must stay in this order: the strings have no tags in the file, so position and flags
  // alone tell them apart.
  read_string(kHasName, &link.name);
  read_string(kHasRelativePath, &link.relative_path);
  read_string(kHasWorkingDir, &link.working_dir);
  read_string(kHasArguments, &link.arguments);
  read_string(kHasIconLocation, &link.icon_location);
  if (!r.ok()) return std::nullopt;

  // Extra data: blocks until one whose size is below 4, which must be
  // there (every writer ends the list with it; a link cut short lacks it).
  while (true) {
    const size_t start = r.position();
    const uint32_t block_size = r.Read<uint32_t>();
    if (!r.ok()) return std::nullopt;
    if (block_size < kTerminalBlockMax) break;
    // A block needs 8 bytes for its size and signature, so sizes 4 to 7 are neither an end nor a
    // block and refuse the link.
    if (block_size < 8 || block_size - 4 > r.remaining()) return std::nullopt;
    const uint32_t signature = r.Read<uint32_t>();
    r.Take(block_size - 8);
    if (!r.ok()) return std::nullopt;
    std::span<const uint8_t> block = bytes.subspan(start, block_size);
    if (signature == kPropertyStoreSignature) {
      if (!ParsePropertyStore(block.subspan(8), &link)) return std::nullopt;
    } else {
      // Kept with size and signature, so that the serializer can write the block back as it is.
      link.extra_blocks.emplace_back(block.begin(), block.end());
    }
  }
  return link;
}

std::vector<uint8_t> SerializeShellLink(const ShellLinkFile& link) {
  Writer w;
  // The flags for optional parts are worked out anew from what the link holds now, since an update
  // may have added or removed some; the other flags are carried over.
  uint32_t flags = link.link_flags & ~(kHasLinkTargetIdList | kHasLinkInfo | kHasName |
                                       kHasRelativePath | kHasWorkingDir | kHasArguments |
                                       kHasIconLocation);
  // Strings are written as UTF-16 whatever the link used when it was read, so the flag must say
  // so.
  flags |= kIsUnicode;
  if (!link.id_list.empty()) flags |= kHasLinkTargetIdList;
  if (!link.link_info.empty()) flags |= kHasLinkInfo;
  // One table drives both the flags and the string data, in the order ParseShellLink reads them.
  const std::pair<uint32_t, const std::optional<std::u16string>*> strings[] = {
      {kHasName, &link.name},
      {kHasRelativePath, &link.relative_path},
      {kHasWorkingDir, &link.working_dir},
      {kHasArguments, &link.arguments},
      {kHasIconLocation, &link.icon_location},
  };
  for (const auto& [flag, text] : strings)
    if (*text) flags |= flag;

  w.Put(kHeaderSize);
  w.PutGuid(CLSID_ShellLink);
  w.Put(flags);
  w.Put(link.file_attributes);
  w.Put(link.creation_time);
  w.Put(link.access_time);
  w.Put(link.write_time);
  w.Put(link.file_size);
  w.Put(static_cast<uint32_t>(link.icon_index));
  w.Put(link.show_command);
  w.Put(link.hot_key);
  for (int i = 0; i < 10; ++i) w.Put(uint8_t{0});

  if (!link.id_list.empty()) {
    // The item-id list is stored without its size, so that is added here; the LinkInfo below
    // already begins with its own.
    w.Put(static_cast<uint16_t>(link.id_list.size()));
    w.PutBytes(link.id_list);
  }
  w.PutBytes(link.link_info);
  for (const auto& [flag, text] : strings) {
    if (!*text) continue;
    // A count field holds at most 65535 characters.
    const size_t count = std::min<size_t>((*text)->size(), 0xFFFF);
    w.Put(static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) w.Put(static_cast<uint16_t>((**text)[i]));
  }

  // Properties and named storages go into a single block ahead of the other extra blocks, wherever
  // they stood in a parsed link.
  if (!link.properties.empty() || !link.named_storages.empty()) {
    const size_t block_start = w.size();
    w.Put(uint32_t{0});
    w.Put(kPropertyStoreSignature);
    // One storage per format, in the order the formats first appear.
    std::vector<GUID> formats;
    for (const StoredProperty& p : link.properties)
      if (std::find(formats.begin(), formats.end(), p.format) == formats.end())
        formats.push_back(p.format);
    for (const GUID& format : formats) {
      const size_t storage_start = w.size();
      w.Put(uint32_t{0});
      w.Put(kStorageVersion);
      w.PutGuid(format);
      for (const StoredProperty& p : link.properties) {
        if (!(p.format == format)) continue;
        // 9 covers this size field, the id and the reserved byte, matching what ParseStorage takes
        // off.
        w.Put(static_cast<uint32_t>(9 + p.value.size()));
        w.Put(p.id);
        w.Put(uint8_t{0});
        w.PutBytes(p.value);
      }
      // Ends the values of this storage; the size patched next includes this zero. The store as a
      // whole ends the same way after its last storage.
      w.Put(uint32_t{0});
      w.PatchU32(storage_start, static_cast<uint32_t>(w.size() - storage_start));
    }
    for (const std::vector<uint8_t>& storage : link.named_storages) w.PutBytes(storage);
    w.Put(uint32_t{0});
    w.PatchU32(block_start, static_cast<uint32_t>(w.size() - block_start));
  }
  for (const std::vector<uint8_t>& block : link.extra_blocks) w.PutBytes(block);
  // The closing block, without which ParseShellLink refuses the link.
  w.Put(uint32_t{0});
  return w.Finish();
}

std::vector<uint8_t> MakeLinkInfo(std::u16string_view path) {
  // Header with the UTF-16 offsets, a volume id (fixed drive, no serial,
  // an empty label), the ANSI path, an empty suffix, then both in UTF-16.
  constexpr uint32_t kInfoHeader = 0x24;
  constexpr uint32_t kVolumeSize = 0x11;
  std::string ansi;
  // One byte per UTF-16 unit, with '?' for anything beyond ASCII, so both forms have the same
  // length. The exact path is kept in the UTF-16 form, which ParseLinkInfo prefers.
  for (char16_t c : path) ansi.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  // The offsets are worked out before anything is written, so the writes below must match them
  // exactly. For the path /a/b: base 36 + 17 = 53, suffix 53 + 4 + 1 = 58, UTF-16 base 59, UTF-16
  // suffix 59 + 10 = 69, total 71.
  const uint32_t base = kInfoHeader + kVolumeSize;
  const uint32_t suffix = base + static_cast<uint32_t>(ansi.size()) + 1;
  const uint32_t base_unicode = suffix + 1;
  const uint32_t suffix_unicode = base_unicode + static_cast<uint32_t>(path.size() + 1) * 2;
  const uint32_t total = suffix_unicode + 2;
  Writer w;
  w.Put(total);
  w.Put(kInfoHeader);
  w.Put(kLinkInfoVolumeIdAndLocalBasePath);
  w.Put(kInfoHeader);  // the volume id follows the header
  w.Put(base);
  w.Put(uint32_t{0});  // no network link
  w.Put(suffix);
  w.Put(base_unicode);
  w.Put(suffix_unicode);
  w.Put(kVolumeSize);
  w.Put(kDriveFixed);
  w.Put(uint32_t{0});      // serial number
  w.Put(uint32_t{0x10});   // label offset
  w.Put(uint8_t{0});       // empty label
  for (char c : ansi) w.Put(static_cast<uint8_t>(c));
  w.Put(uint8_t{0});
  w.Put(uint8_t{0});  // empty suffix
  for (char16_t c : path) w.Put(static_cast<uint16_t>(c));
  w.Put(uint16_t{0});
  w.Put(uint16_t{0});
  return w.Finish();
}

// The length counts characters including the NUL, and zeros pad the value to a multiple of 4. For
// "ab" the length is 3 and the bytes are 8 + 6 = 14, padded to 16.
std::vector<uint8_t> MakeStringValue(std::u16string_view text) {
  Writer w;
  w.Put(static_cast<uint16_t>(VT_LPWSTR));
  w.Put(uint16_t{0});
  w.Put(static_cast<uint32_t>(text.size() + 1));
  for (char16_t c : text) w.Put(static_cast<uint16_t>(c));
  w.Put(uint16_t{0});
  while (w.size() % 4) w.Put(uint8_t{0});
  return w.Finish();
}

std::vector<uint8_t> MakeClsidValue(const CLSID& clsid) {
  Writer w;
  w.Put(VT_CLSID);
  w.Put(uint16_t{0});
  w.PutGuid(clsid);
  return w.Finish();
}

std::optional<std::u16string> ReadStringValue(std::span<const uint8_t> value) {
  Reader r(value);
  if (r.Read<uint16_t>() != VT_LPWSTR) return std::nullopt;
  r.Read<uint16_t>();
  const uint32_t length = r.Read<uint32_t>();
  // Dividing the bytes left, and not doubling the length, keeps a huge length from overflowing the
  // comparison.
  if (!r.ok() || length > r.remaining() / 2) return std::nullopt;
  std::u16string text;
  for (uint32_t i = 0; i < length; ++i) {
    char16_t c = r.Read<uint16_t>();
    // Text ends at its first NUL, so the counted NUL and anything behind it are left out; a value
    // without one is read to its full length.
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

std::optional<CLSID> ReadClsidValue(std::span<const uint8_t> value) {
  Reader r(value);
  if (r.Read<uint16_t>() != VT_CLSID) return std::nullopt;
  r.Read<uint16_t>();
  CLSID clsid = r.ReadGuid();
  if (!r.ok()) return std::nullopt;
  return clsid;
}

// Takes the bare 36-character form, so the braced text from GuidToString must lose its braces
// first. `guid` is written on success alone.
bool GuidFromString(std::string_view text, GUID* guid) {
  if (text.size() != 36) return false;
  uint8_t bytes[16];
  size_t n = 0;
  int high = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      continue;
    }
    const int digit = HexDigit(text[i]);
    if (digit < 0) return false;
    // Digits pair up into bytes, with `high` at -1 between pairs. The dashes fall between whole
    // bytes, and the 32 digits fill `bytes` exactly.
    if (high < 0) {
      high = digit;
    } else {
      bytes[n++] = static_cast<uint8_t>(high << 4 | digit);
      high = -1;
    }
  }
  // The text gives each number's highest digits first, so the bytes are joined big-endian:
  // 00021401 becomes 0x00021401.
  guid->Data1 = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
  guid->Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid->Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  std::memcpy(guid->Data4, bytes + 8, 8);
  return true;
}

std::string GuidToString(const GUID& guid) {
  // The braced text has 38 characters and a NUL, which fits in 40.
  char text[40];
  snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
           guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
           guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

// Everything that can refuse the request is checked before the write at the end, so a refusal
// leaves the file at link_path as it was.
bool CreateOrUpdateShortcutLink(const std::string& link_path,
                                const ShortcutLinkProperties& properties,
                                ShortcutOperation operation) {
  internal::LogCall("IShellLinkW::Save", std::to_string(static_cast<uint32_t>(operation)));
  if (link_path.empty()) return false;
  using P = ShortcutLinkProperties;
  ShellLinkFile link;
  if (operation != ShortcutOperation::kCreateAlways) {
    // Both remaining operations need a link that parses. Replacing uses it as a condition alone
    // and goes on with the empty `link`; updating takes over its contents.
    std::optional<std::vector<uint8_t>> bytes = ReadLinkFile(link_path);
    std::optional<ShellLinkFile> existing = bytes ? ParseShellLink(*bytes) : std::nullopt;
    if (!existing) return false;
    if (operation == ShortcutOperation::kUpdateExisting) link = std::move(*existing);
  } else if (!(properties.options & P::kTarget)) {
    // A new link says where it points; Windows refuses to save one without.
    return false;
  }
  if (operation == ShortcutOperation::kReplaceExisting && !(properties.options & P::kTarget))
    return false;
  // Each string is stored with a 16-bit count: a longer one is refused
  // rather than cut short.
  for (size_t size : {Wide(properties.working_directory).size(), properties.arguments.size(),
                      properties.description.size(), Wide(properties.icon).size()})
    if (size > 0xFFFF) return false;

  if (properties.options & P::kTarget) {
    // A new target makes what described the old one stale.
    link.id_list.clear();
    std::erase_if(link.extra_blocks, [](const std::vector<uint8_t>& block) {
      // Bytes 4 to 7 hold the signature. They exist in every block here, because ParseShellLink
      // refuses blocks shorter than 8 bytes.
      uint32_t signature = block[4] | block[5] << 8 | block[6] << 16 | uint32_t{block[7]} << 24;
      return IsTargetBlock(signature);
    });
    link.relative_path.reset();
    link.target = Wide(properties.target);
    link.link_info = link.target.empty() ? std::vector<uint8_t>() : MakeLinkInfo(link.target);
    DescribeTarget(properties.target, &link);
  }
  // An empty text removes the field, so its flag and its string are both left out of the written
  // link.
  auto set_text = [](std::optional<std::u16string>* field, std::u16string text) {
    if (text.empty()) field->reset();
    else *field = std::move(text);
  };
  if (properties.options & P::kWorkingDirectory)
    set_text(&link.working_dir, Wide(properties.working_directory));
  if (properties.options & P::kArguments) set_text(&link.arguments, properties.arguments);
  if (properties.options & P::kDescription) set_text(&link.name, properties.description);
  if (properties.options & P::kIcon) {
    set_text(&link.icon_location, Wide(properties.icon));
    link.icon_index = properties.icon_index;
  }
  if (properties.options & P::kAppId) {
    if (properties.app_id.empty()) link.RemoveProperty(PKEY_AppUserModel_ID);
    else link.SetProperty(PKEY_AppUserModel_ID, MakeStringValue(properties.app_id));
  }
  if (properties.options & P::kToastActivatorClsid) {
    // An all-zero class id stands for none, so the property is removed and not stored as zeros.
    if (IsNullGuid(properties.toast_activator_clsid))
      link.RemoveProperty(PKEY_AppUserModel_ToastActivatorCLSID);
    else
      link.SetProperty(PKEY_AppUserModel_ToastActivatorCLSID,
                       MakeClsidValue(properties.toast_activator_clsid));
  }
  return WriteFileAtomically(link_path, SerializeShellLink(link));
}

// Collects into `out` and assigns it at the end, so on failure *properties is unchanged, and on
// success it is replaced as a whole, including fields that were not asked for.
bool ResolveShortcutProperties(const std::string& link_path, uint32_t options,
                               ShortcutLinkProperties* properties) {
  internal::LogCall("IShellLinkW::Load", std::to_string(options));
  std::optional<std::vector<uint8_t>> bytes = ReadLinkFile(link_path);
  std::optional<ShellLinkFile> link = bytes ? ParseShellLink(*bytes) : std::nullopt;
  if (!link) return false;
  using P = ShortcutLinkProperties;
  ShortcutLinkProperties out;
  if (options & P::kTarget) out.set_target(Narrow(link->target));
  if (options & P::kWorkingDirectory) out.set_working_directory(Narrow(link->working_dir.value_or(u"")));
  if (options & P::kArguments) out.set_arguments(link->arguments.value_or(u""));
  if (options & P::kDescription) out.set_description(link->name.value_or(u""));
  if (options & P::kIcon) out.set_icon(Narrow(link->icon_location.value_or(u"")), link->icon_index);
  if (options & P::kAppId) {
    const StoredProperty* id = link->FindProperty(PKEY_AppUserModel_ID);
    // A property stored with another type reads as nullopt and is reported as an empty id, just
    // like a missing one.
    std::optional<std::u16string> text = id ? ReadStringValue(id->value) : std::nullopt;
    out.set_app_id(text.value_or(u""));
  }
  if (options & P::kToastActivatorClsid) {
    const StoredProperty* clsid = link->FindProperty(PKEY_AppUserModel_ToastActivatorCLSID);
    std::optional<CLSID> value = clsid ? ReadClsidValue(clsid->value) : std::nullopt;
    out.set_toast_activator_clsid(value.value_or(CLSID{}));
  }
  *properties = std::move(out);
  return true;
}

}  // namespace platform::win
