// The registry, with Windows' names and numbers.
//
// HKEY_CURRENT_USER is kept in a JSON file in the user-data folder
// (kRegistryFileName), read again whenever another writer changed it and
// written whole to a temporary file that is renamed over it, under an
// advisory lock, so that two processes never interleave their writes and a
// crash never leaves half a file. Without a user-data folder it lives in
// memory. HKEY_LOCAL_MACHINE is state of the process only (tests fill it).
// HKEY_CLASSES_ROOT is the merged view Windows gives: a key of
// HKCU\Software\Classes hides the same key of HKLM\Software\Classes.
//
// Key and value names compare without regard to ASCII case and keep the
// case they were created with; values and subkeys enumerate in the order
// they were made. A key path is one or more components joined by single
// backslashes: an empty component (a leading, trailing or doubled
// backslash) is ERROR_BAD_PATHNAME, a component longer than 255 characters
// or a name that is not well-formed UTF-16 ERROR_INVALID_PARAMETER. An
// empty or null subkey names the key itself.
//
// Handles carry their access rights: a value is written only through a
// handle opened with KEY_SET_VALUE, read only with KEY_QUERY_VALUE, and so
// on (ERROR_ACCESS_DENIED otherwise). A handle whose key was deleted
// answers ERROR_KEY_DELETED. Handle numbers are never reused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/win/shell_exec.h"
#include "platform/win/types.h"

namespace platform::win {

struct HKEY__;
using HKEY = HKEY__*;
using LSTATUS = LONG;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM DELETE_ACCESS = 0x00010000;  // Windows' DELETE
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// RegCreateKeyExW's options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// RegGetValueW's type restrictions.
constexpr DWORD RRF_RT_REG_NONE = 0x01;
constexpr DWORD RRF_RT_REG_SZ = 0x02;
constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x04;
constexpr DWORD RRF_RT_REG_BINARY = 0x08;
constexpr DWORD RRF_RT_REG_DWORD = 0x10;
constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x20;
constexpr DWORD RRF_RT_REG_QWORD = 0x40;
constexpr DWORD RRF_RT_ANY = 0xFFFF;
constexpr DWORD RRF_NOEXPAND = 0x10000000;

// Error codes the registry answers beyond those of shell_exec.h.
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_UNSUPPORTED_TYPE = 1630;


// The longest key name component and value name Windows accepts.
constexpr size_t kMaxRegistryKeyNameLength = 255;
constexpr size_t kMaxRegistryValueNameLength = 16383;

// The file that holds HKEY_CURRENT_USER, in the user-data folder.
inline constexpr std::string_view kRegistryFileName = "Registry.json";

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR class_name,
                        DWORD options, REGSAM desired, void* security, HKEY* result,
                        DWORD* disposition);
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM desired, HKEY* result);
LSTATUS RegCloseKey(HKEY key);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD data_size);
// Raw data as stored; `data` null asks only for the type and the size.
// ERROR_MORE_DATA, with the size needed, when the buffer is too small.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* data_size);
// Reads a value of `sub_key` (null: of `key` itself) restricted to the
// types `flags` allows (ERROR_UNSUPPORTED_TYPE otherwise). Strings come
// back terminated by a null character, counted in the size. Environment
// references in REG_EXPAND_SZ are not expanded.
LSTATUS RegGetValueW(HKEY key, LPCWSTR sub_key, LPCWSTR value_name, DWORD flags, DWORD* type,
                     void* data, DWORD* data_size);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR value_name);
// Deletes `sub_key` (which must be given); ERROR_ACCESS_DENIED while it
// has subkeys.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR sub_key);
// Deletes `sub_key` with everything below it; a null `sub_key` deletes the
// values and subkeys of `key` and keeps the key.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR sub_key);
// The value at `index` (creation order). `name_size` is in characters, the
// terminating null included on the way in and excluded on the way out.
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, DWORD* name_size, DWORD* reserved,
                      DWORD* type, BYTE* data, DWORD* data_size);
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* name_size, DWORD* reserved,
                      LPWSTR class_name, DWORD* class_size, void* last_write_time);
// The counts and longest lengths of a key's subkeys and values; any out
// pointer may be null. Class, security and time are answered empty.
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR class_name, DWORD* class_size, DWORD* reserved,
                         DWORD* sub_keys, DWORD* max_sub_key_length, DWORD* max_class_length,
                         DWORD* values, DWORD* max_value_name_length, DWORD* max_value_length,
                         DWORD* security_descriptor_size, void* last_write_time);

// ---- Associations ------------------------------------------------------------

using ASSOCF = DWORD;
using ASSOCSTR = DWORD;
constexpr ASSOCF ASSOCF_NONE = 0;
constexpr ASSOCF ASSOCF_IS_PROTOCOL = 0x1000;
constexpr ASSOCSTR ASSOCSTR_COMMAND = 1;
constexpr ASSOCSTR ASSOCSTR_EXECUTABLE = 2;
constexpr ASSOCSTR ASSOCSTR_FRIENDLYAPPNAME = 4;
constexpr ASSOCSTR ASSOCSTR_DEFAULTICON = 15;

// One association string of a URL scheme (with ASSOCF_IS_PROTOCOL; other
// associations answer E_INVALIDARG). A scheme that HKEY_CLASSES_ROOT has is
// answered from its keys: the command (`shell\open\command`), its program,
// the friendly name (`Applications\<program file>`'s FriendlyAppName, else
// the program's file name without ".exe") and `DefaultIcon`. A scheme it
// lacks is answered by the desktop: the default handler of
// x-scheme-handler/<scheme> in the mimeapps.list files, its desktop entry's
// Exec (the program found on PATH when it is not absolute), Name and Icon.
// `out_size` is in characters with the null; a buffer too small gives
// E_POINTER and the size needed, a null buffer S_FALSE and the size.
// HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION) when there is no answer.
HRESULT AssocQueryStringW(ASSOCF flags, ASSOCSTR kind, LPCWSTR assoc, LPCWSTR extra, LPWSTR out,
                          DWORD* out_size);

// ---- A key as an object ----------------------------------------------------------

// Owns one open key handle, closed with the object.
class RegKey {
 public:
  RegKey() = default;
  RegKey(HKEY root, std::u16string_view sub_key, REGSAM access);
  ~RegKey();
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  LSTATUS Create(HKEY root, std::u16string_view sub_key, REGSAM access);
  LSTATUS Open(HKEY root, std::u16string_view sub_key, REGSAM access);
  void Close();
  bool Valid() const { return key_ != nullptr; }
  HKEY Handle() const { return key_; }

  bool HasValue(std::u16string_view name) const;
  DWORD GetValueCount() const;
  DWORD GetSubKeyCount() const;
  // A string value (REG_SZ or REG_EXPAND_SZ), up to its first null.
  LSTATUS ReadValue(std::u16string_view name, std::u16string* out) const;
  LSTATUS ReadValue(std::u16string_view name, void* data, DWORD* size, DWORD* type) const;
  LSTATUS ReadValueDW(std::u16string_view name, DWORD* out) const;
  // A REG_SZ value, with its terminating null.
  LSTATUS WriteValue(std::u16string_view name, std::u16string_view text);
  LSTATUS WriteValue(std::u16string_view name, DWORD value);
  LSTATUS WriteValue(std::u16string_view name, const void* data, DWORD size, DWORD type);
  LSTATUS DeleteValue(std::u16string_view name);
  // `name` and everything below it.
  LSTATUS DeleteKey(std::u16string_view name);
  // `name` only when it has no subkeys.
  LSTATUS DeleteEmptyKey(std::u16string_view name);

 private:
  HKEY key_ = nullptr;
};

// The values of one key in enumeration order, read when constructed.
class RegistryValueIterator {
 public:
  RegistryValueIterator(HKEY root, std::u16string_view key);
  ~RegistryValueIterator();

  bool Valid() const { return index_ < values_.size(); }
  void operator++() { ++index_; }
  DWORD ValueCount() const { return static_cast<DWORD>(values_.size()); }
  const std::u16string& Name() const { return values_[index_].name; }
  DWORD Type() const { return values_[index_].type; }
  const std::vector<uint8_t>& Data() const { return values_[index_].data; }
  // The data as text up to its first null (for string types).
  std::u16string Value() const;

 private:
  struct Entry {
    std::u16string name;
    DWORD type;
    std::vector<uint8_t> data;
  };
  std::vector<Entry> values_;
  size_t index_ = 0;
};

// ---- The shim's own controls -------------------------------------------------

// Keeps HKEY_CURRENT_USER in `file` instead of the user-data folder's file
// (an empty path: in memory); unit tests.
void SetRegistryFileForTesting(const base::FilePath& file);
// Forgets both hives' state in memory (the file stays as it is) and every
// handle; the next access reads the file again.
void ResetRegistryForTesting();
// Where HKEY_CURRENT_USER is kept now; empty while in memory.
base::FilePath GetRegistryFile();

}  // namespace platform::win
