/*
 * Finds the version section of a program through the ELF section headers and turns its pairs into
 * a map, which GetStringValue then answers from. Offsets and sizes come from the file itself, so
 * File::Read refuses ranges outside the size taken at opening, and ReadSection tests a length
 * against a limit before it allocates. The map holds copies, so the file is closed again by the
 * time the caller has its result.
 */
#include "platform/win/version_info.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/base/strings.h"

namespace platform::win {

namespace {

// A section this large is no version block.
constexpr uint64_t kMaxSectionSize = 64 * 1024;
constexpr uint64_t kMaxSectionNamesSize = 1 << 20;
constexpr uint64_t kMaxSections = 1 << 16;

class File {
 public:
  // size_ stays 0 unless the path opened as a regular file, so ok() turns away directories,
  // devices and empty files with one test.
  explicit File(const base::FilePath& path)
      : fd_(open(path.value().c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st;
    if (fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
      size_ = static_cast<uint64_t>(st.st_size);
  }
  ~File() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0 && size_ > 0; }
  // Exactly `length` bytes at `offset`, inside the file.
  bool Read(uint64_t offset, void* out, uint64_t length) const {
    // Subtracting keeps the test from wrapping, as offset + length could. With a size of 100 and
    // an offset of 90, a length of 10 passes and 11 fails.
    if (offset > size_ || length > size_ - offset) return false;
    auto* bytes = static_cast<char*>(out);
    while (length > 0) {
      // pread may give fewer bytes than asked for, hence the loop. A result of 0 means the file
      // has shrunk since its size was taken, and fails the read.
      const ssize_t got = pread(fd_, bytes, length, static_cast<off_t>(offset));
      if (got <= 0) return false;
      bytes += got;
      offset += static_cast<uint64_t>(got);
      length -= static_cast<uint64_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

std::vector<char> ReadSection(const File& file, const Elf64_Shdr& header, uint64_t limit) {
  // A SHT_NOBITS section has a size but no bytes in the file. An empty result stands for failure
  // and for an empty section alike.
  if (header.sh_type == SHT_NOBITS || header.sh_size > limit) return {};
  std::vector<char> bytes(header.sh_size);
  if (!file.Read(header.sh_offset, bytes.data(), bytes.size())) return {};
  return bytes;
}

}  // namespace

std::unique_ptr<FileVersionInfo> FileVersionInfo::CreateFileVersionInfo(
    const base::FilePath& path) {
  File file(path);
  if (!file.ok()) return nullptr;
  Elf64_Ehdr elf;
  // The headers are read straight into Elf64_Shdr, so the entry size must match exactly.
  // e_shstrndx is tested here because it indexes the vector below.
  if (!file.Read(0, &elf, sizeof elf) || std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 ||
      elf.e_ident[EI_CLASS] != ELFCLASS64 || elf.e_ident[EI_DATA] != ELFDATA2LSB ||
      elf.e_shentsize != sizeof(Elf64_Shdr) || elf.e_shnum == 0 || elf.e_shnum > kMaxSections ||
      elf.e_shstrndx >= elf.e_shnum)
    return nullptr;
  std::vector<Elf64_Shdr> sections(elf.e_shnum);
  if (!file.Read(elf.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)))
    return nullptr;
  const std::vector<char> names = ReadSection(file, sections[elf.e_shstrndx], kMaxSectionNamesSize);
  if (names.empty()) return nullptr;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= names.size()) continue;
    const char* name = names.data() + section.sh_name;
    const size_t room = names.size() - section.sh_name;
    // strnlen equal to room means that no NUL ends the name inside the table, and the comparison
    // would run past the buffer.
    if (strnlen(name, room) == room || kVersionSectionName != name) continue;
    // The first section of this name decides: if it is unreadable or holds no pair, the result is
    // null and later sections are not tried.
    const std::vector<char> block = ReadSection(file, section, kMaxSectionSize);
    std::map<std::string, std::string, std::less<>> values;
    // key NUL value NUL ...; a pair cut off by the section's end is dropped.
    std::string_view rest(block.data(), block.size());
    while (!rest.empty()) {
      const size_t key_end = rest.find('\0');
      if (key_end == std::string_view::npos) break;
      const size_t value_end = rest.find('\0', key_end + 1);
      if (value_end == std::string_view::npos) break;
      const std::string_view key = rest.substr(0, key_end);
      // An empty key is skipped together with its value, so NUL padding adds nothing. emplace
      // keeps the first of two equal keys: A, 1, A, 2 gives A the value 1.
      if (!key.empty())
        values.emplace(std::string(key),
                       std::string(rest.substr(key_end + 1, value_end - key_end - 1)));
      rest.remove_prefix(value_end + 1);
    }
    if (values.empty()) return nullptr;
    return std::unique_ptr<FileVersionInfo>(new FileVersionInfo(std::move(values)));
  }
  return nullptr;
}

std::u16string FileVersionInfo::GetStringValue(std::string_view key) const {
  // The map's transparent std::less<> allows the lookup without building a std::string.
  auto it = values_.find(key);
  return it == values_.end() ? std::u16string() : base::UTF8ToUTF16(it->second);
}

}  // namespace platform::win
