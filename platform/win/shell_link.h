// Shell links: real .lnk files, written and read byte for byte in the
// Windows shell-link format (a header, the target's LinkInfo, UTF-16
// strings, extra-data blocks with a serialized property store holding the
// app user model id and the toast activator class id).
//
// The target is recorded as the LinkInfo's local base path (ANSI and
// UTF-16); no item-id list is made for it, as a Linux path names no shell
// items. Reading accepts any link of the format: every size and offset is
// checked against the bytes before it is used, and a link that does not
// hold together is refused as a whole.
//
// Writing is all or nothing: the new link is written to a temporary file
// beside the old one and renamed over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/property_store.h"
#include "platform/win/taskbar.h"

namespace platform::win {

inline constexpr CLSID CLSID_ShellLink = {
    0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr PROPERTYKEY PKEY_AppUserModel_ToastActivatorCLSID = {kAppUserModelFormat, 26};

// What a shortcut says, with a bit per field that is given.
struct ShortcutLinkProperties {
  enum : uint32_t {
    kTarget = 0x01,
    kWorkingDirectory = 0x02,
    kArguments = 0x04,
    kDescription = 0x08,
    kIcon = 0x10,  // the icon's path and index together
    kAppId = 0x20,
    kDualMode = 0x40,  // never set here
    kToastActivatorClsid = 0x80,
    kAll = 0xFF,
  };

  void set_target(std::string path) {
    target = std::move(path);
    options |= kTarget;
  }
  void set_working_directory(std::string path) {
    working_directory = std::move(path);
    options |= kWorkingDirectory;
  }
  void set_arguments(std::u16string text) {
    arguments = std::move(text);
    options |= kArguments;
  }
  void set_description(std::u16string text) {
    description = std::move(text);
    options |= kDescription;
  }
  void set_icon(std::string path, int32_t index) {
    icon = std::move(path);
    icon_index = index;
    options |= kIcon;
  }
  void set_app_id(std::u16string id) {
    app_id = std::move(id);
    options |= kAppId;
  }
  void set_toast_activator_clsid(const CLSID& clsid) {
    toast_activator_clsid = clsid;
    options |= kToastActivatorClsid;
  }

  uint32_t options = 0;
  std::string target;             // UTF-8 paths
  std::string working_directory;
  std::u16string arguments;
  std::u16string description;
  std::string icon;
  int32_t icon_index = 0;
  std::u16string app_id;
  CLSID toast_activator_clsid{};  // all zero: none
};

enum class ShortcutOperation : uint32_t {
  kCreateAlways = 0,     // a new link; any file at the path is replaced
  kReplaceExisting = 1,  // a new link in place of an existing one
  kUpdateExisting = 2,   // the given fields changed, the rest kept
};

// False (and nothing written) when the operation needs an existing link
// and there is none, when `properties` gives nothing to a new link, or
// when the file cannot be written. An all-zero class id removes it.
bool CreateOrUpdateShortcutLink(const std::string& link_path,
                                const ShortcutLinkProperties& properties,
                                ShortcutOperation operation);

// Reads the fields named by `options` (each set, empty where the link has
// none); false when the file is no readable link.
bool ResolveShortcutProperties(const std::string& link_path, uint32_t options,
                               ShortcutLinkProperties* properties);

// GUID texts: 8-4-4-4-12 hexadecimal digits of either case, and the braced
// upper-case form the registry uses (38 characters).
bool GuidFromString(std::string_view text, GUID* guid);
std::string GuidToString(const GUID& guid);
constexpr bool IsNullGuid(const GUID& guid) { return guid == GUID{}; }

// --- The file format ---------------------------------------------------------

inline constexpr size_t kMaxShellLinkSize = 1 << 20;

// Link flags (the header's LinkFlags).
inline constexpr uint32_t kHasLinkTargetIdList = 0x1;
inline constexpr uint32_t kHasLinkInfo = 0x2;
inline constexpr uint32_t kHasName = 0x4;
inline constexpr uint32_t kHasRelativePath = 0x8;
inline constexpr uint32_t kHasWorkingDir = 0x10;
inline constexpr uint32_t kHasArguments = 0x20;
inline constexpr uint32_t kHasIconLocation = 0x40;
inline constexpr uint32_t kIsUnicode = 0x80;

// One value of the property store under an integer id, its typed value
// (type, padding, data) as stored.
struct StoredProperty {
  GUID format;
  uint32_t id;
  std::vector<uint8_t> value;
};

struct ShellLinkFile {
  uint32_t link_flags = kIsUnicode;
  uint32_t file_attributes = 0;
  uint64_t creation_time = 0;  // FILETIME
  uint64_t access_time = 0;
  uint64_t write_time = 0;
  uint32_t file_size = 0;
  int32_t icon_index = 0;
  uint32_t show_command = 1;  // SW_SHOWNORMAL
  uint16_t hot_key = 0;

  // As stored (the id list without its size; the whole LinkInfo), written
  // back unchanged; empty: none.
  std::vector<uint8_t> id_list;
  std::vector<uint8_t> link_info;
  // The target the LinkInfo names (its local base path and suffix).
  std::u16string target;

  std::optional<std::u16string> name;
  std::optional<std::u16string> relative_path;
  std::optional<std::u16string> working_dir;
  std::optional<std::u16string> arguments;
  std::optional<std::u16string> icon_location;

  // The property store: values under integer ids, and whole storages
  // whose values are named by strings (kept as stored).
  std::vector<StoredProperty> properties;
  std::vector<std::vector<uint8_t>> named_storages;
  // The other extra-data blocks, whole, in their order.
  std::vector<std::vector<uint8_t>> extra_blocks;

  const StoredProperty* FindProperty(const PROPERTYKEY& key) const;
  void SetProperty(const PROPERTYKEY& key, std::vector<uint8_t> value);
  void RemoveProperty(const PROPERTYKEY& key);
};

std::optional<ShellLinkFile> ParseShellLink(std::span<const uint8_t> bytes);
std::vector<uint8_t> SerializeShellLink(const ShellLinkFile& link);

// A LinkInfo naming `path` on a fixed drive.
std::vector<uint8_t> MakeLinkInfo(std::u16string_view path);
// Typed values: VT_LPWSTR text and VT_CLSID.
std::vector<uint8_t> MakeStringValue(std::u16string_view text);
std::vector<uint8_t> MakeClsidValue(const CLSID& clsid);
std::optional<std::u16string> ReadStringValue(std::span<const uint8_t> value);
std::optional<CLSID> ReadClsidValue(std::span<const uint8_t> value);

}  // namespace platform::win
