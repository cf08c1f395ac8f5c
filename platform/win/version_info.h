// The version information a program carries, as Windows keeps it in a
// program's resources: named texts (product name, file description, file
// version, ...). An ELF program carries it in a section of its own holding
// NUL-terminated UTF-8 pairs of key and value, the keys Windows' names.
// The reader opens the file and reads only its section headers and that
// section, each bounded by the file's size.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/file_path.h"

namespace platform::win {

inline constexpr std::string_view kVersionSectionName = ".rsrc.version";
inline constexpr std::string_view kVersionProductNameKey = "ProductName";
inline constexpr std::string_view kVersionFileDescriptionKey = "FileDescription";
inline constexpr std::string_view kVersionFileVersionKey = "FileVersion";
inline constexpr std::string_view kVersionProductVersionKey = "ProductVersion";
inline constexpr std::string_view kVersionCompanyNameKey = "CompanyName";
inline constexpr std::string_view kVersionLegalCopyrightKey = "LegalCopyright";

class FileVersionInfo {
 public:
  // The information of the program at `path`; null when the file cannot be
  // read, is no ELF file, or carries none. Reads the file on the calling
  // thread.
  static std::unique_ptr<FileVersionInfo> CreateFileVersionInfo(const base::FilePath& path);

  // The text under `key`; empty when there is none.
  std::u16string GetStringValue(std::string_view key) const;
  std::u16string product_name() const { return GetStringValue(kVersionProductNameKey); }
  std::u16string file_description() const { return GetStringValue(kVersionFileDescriptionKey); }
  std::u16string file_version() const { return GetStringValue(kVersionFileVersionKey); }
  std::u16string product_version() const { return GetStringValue(kVersionProductVersionKey); }
  std::u16string company_name() const { return GetStringValue(kVersionCompanyNameKey); }
  std::u16string legal_copyright() const { return GetStringValue(kVersionLegalCopyrightKey); }

 private:
  explicit FileVersionInfo(std::map<std::string, std::string, std::less<>> values)
      : values_(std::move(values)) {}
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace platform::win
