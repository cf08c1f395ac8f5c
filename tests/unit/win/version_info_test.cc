/*
 * Builds tiny ELF files in memory, writes them to a temporary folder and checks which ones yield
 * version information. One helper lays out the file with the version block as a named section; the
 * test then damages a good file in one way at a time and expects a null result for each. The last
 * part checks reading itself: whole name and value pairs come back, while missing or cut ones read
 * as empty strings.
 */
#include <gtest/gtest.h>

#include <elf.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/win/version_info.h"

namespace platform::win {
namespace {

// A minimal ELF file: the header, the version block, the section names and
// three section headers (none, names, version).
std::string ElfWithVersionBlock(const std::string& block, const std::string& section_name) {
  // The length is explicit because the literal holds NUL bytes. The leading NUL, the nine
  // characters of `.shstrtab` and its NUL make 11 bytes, so `section_name` starts at offset 11,
  // the `sh_name` of the third header.
  const std::string names = std::string("\0.shstrtab\0", 11) + section_name + '\0';
  std::string file(sizeof(Elf64_Ehdr), '\0');
  const uint64_t block_at = file.size();
  file += block;
  const uint64_t names_at = file.size();
  file += names;
  const uint64_t headers_at = file.size();
  Elf64_Shdr headers[3] = {};
  headers[1].sh_name = 1;
  headers[1].sh_type = SHT_STRTAB;
  headers[1].sh_offset = names_at;
  headers[1].sh_size = names.size();
  headers[2].sh_name = 11;
  headers[2].sh_type = SHT_PROGBITS;
  headers[2].sh_offset = block_at;
  headers[2].sh_size = block.size();
  file.append(reinterpret_cast<const char*>(headers), sizeof headers);
  Elf64_Ehdr elf = {};
  std::memcpy(elf.e_ident, ELFMAG, SELFMAG);
  elf.e_ident[EI_CLASS] = ELFCLASS64;
  elf.e_ident[EI_DATA] = ELFDATA2LSB;
  elf.e_shoff = headers_at;
  elf.e_shentsize = sizeof(Elf64_Shdr);
  elf.e_shnum = 3;
  elf.e_shstrndx = 1;
  // Written last, over the zeros reserved at the start, because `e_shoff` is known only once the
  // block and the names are in place.
  std::memcpy(file.data(), &elf, sizeof elf);
  return file;
}

TEST(FileVersionInfoTest, ReadsTheBlockAndRefusesWhatIsNoneWithinBounds) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  // The 36 bytes are 12 + 6 + 12 + 6, terminators included. The literals are split after each NUL
  // because `\0` followed by a digit would read as a longer octal escape.
  const std::string block = std::string("FileVersion\0" "1.2.3\0" "ProductName\0" "Notes\0", 36);
  const std::string good = ElfWithVersionBlock(block, std::string(kVersionSectionName));
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string headers_past_end = good;
  // The section headers end the file, so dropping one byte cuts the last of them.
  headers_past_end.resize(good.size() - 1);
  std::string huge_section = good;
  {
    // The last section header's size, written byte-wise: the header sits at
    // no particular alignment inside the string.
    const uint64_t huge = uint64_t{1} << 62;
    std::memcpy(huge_section.data() + good.size() - sizeof(Elf64_Shdr) +
                    offsetof(Elf64_Shdr, sh_size),
                &huge, sizeof huge);
  }
  // In "no whole pair" the 15 bytes are the name with its NUL (12) and `1.2` without one, so the
  // only value never ends inside the section.
  const Case refused[] = {
      {"empty", ""},
      {"not ELF", std::string(200, 'x')},
      {"header cut", good.substr(0, 20)},
      {"headers past the end", headers_past_end},
      {"section past the end", huge_section},
      {"other section", ElfWithVersionBlock(block, ".rsrc.other")},
      {"no whole pair", ElfWithVersionBlock(std::string("FileVersion\0" "1.2", 15),
                                            std::string(kVersionSectionName))},
  };
  for (const Case& c : refused) {
    const base::FilePath path = dir.GetPath().Append("refused");
    ASSERT_TRUE(base::WriteFile(path, c.bytes));
    EXPECT_EQ(FileVersionInfo::CreateFileVersionInfo(path), nullptr) << c.name;
  }
  EXPECT_EQ(FileVersionInfo::CreateFileVersionInfo(dir.GetPath().Append("missing")), nullptr);
  EXPECT_EQ(FileVersionInfo::CreateFileVersionInfo(dir.GetPath()), nullptr);
  // This test program carries no block.
  EXPECT_EQ(FileVersionInfo::CreateFileVersionInfo(base::ExecutablePath()), nullptr);

  // A pair cut off by the section's end is dropped, the whole ones kept.
  const base::FilePath path = dir.GetPath().Append("good");
  // The seven extra bytes are `Comp`, its NUL and an unterminated `an`, so `Comp` must read as
  // empty below while the two earlier pairs survive.
  ASSERT_TRUE(base::WriteFile(path, ElfWithVersionBlock(block + std::string("Comp\0an", 7),
                                                        std::string(kVersionSectionName))));
  std::unique_ptr<FileVersionInfo> info = FileVersionInfo::CreateFileVersionInfo(path);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->file_version(), u"1.2.3");
  EXPECT_EQ(info->product_name(), u"Notes");
  EXPECT_EQ(info->file_description(), u"");
  EXPECT_EQ(info->GetStringValue("Comp"), u"");
}

}  // namespace
}  // namespace platform::win
