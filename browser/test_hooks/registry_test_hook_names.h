// Fixed texts of the registry's test hooks. A hive is named by its short
// text; a value travels as {name, type, data}: data a string for the string
// types, a number for REG_DWORD, an array of bytes for every other type.
#pragma once

#include <string_view>

namespace brivanel {

// registrySetValue(hive, key, name, type, data) -> the registry's status
// code (0 for success); the key is created when missing.
inline constexpr std::string_view kRegistrySetValueHook = "registrySetValue";
// registryValues(hive, key) -> [{name, type, data}] in enumeration order,
// or null when the key does not exist.
inline constexpr std::string_view kRegistryValuesHook = "registryValues";
// registrySubKeys(hive, key) -> [names] or null.
inline constexpr std::string_view kRegistrySubKeysHook = "registrySubKeys";
// registryDeleteKey(hive, key) -> the status of deleting the key's tree.
inline constexpr std::string_view kRegistryDeleteKeyHook = "registryDeleteKey";
// registryFile() -> where the current user's hive is kept ("" in memory).
inline constexpr std::string_view kRegistryFileHook = "registryFile";

inline constexpr std::string_view kRegistryCurrentUser = "HKCU";
inline constexpr std::string_view kRegistryLocalMachine = "HKLM";
inline constexpr std::string_view kRegistryClassesRoot = "HKCR";
inline constexpr std::string_view kRegistryValueNameKey = "name";
inline constexpr std::string_view kRegistryValueTypeKey = "type";
inline constexpr std::string_view kRegistryValueDataKey = "data";
inline constexpr std::string_view kRegistryHookArgumentError =
    "Expected a hive (HKCU, HKLM or HKCR), a key path and, to set, a name, a type and data";

}  // namespace brivanel
