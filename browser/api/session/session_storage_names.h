// Fixed texts of a session's cache and storage clearing: the members,
// their option keys, the storage and data kinds they name, and their
// errors.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace brivanel {

// Members.
inline constexpr std::string_view kClearStorageDataMethod = "clearStorageData";
// The size checks in this header run at compile time and stop a text from changing length
// unnoticed. Here the bounds are inclusive: "clearStorageData" has 16 characters and just meets
// the lower one.
static_assert(kClearStorageDataMethod.size() >= 16 && kClearStorageDataMethod.size() <= 23);
inline constexpr std::string_view kFlushStorageDataMethod = "flushStorageData";
static_assert(kFlushStorageDataMethod.size() >= 16 && kFlushStorageDataMethod.size() <= 23);
inline constexpr std::string_view kClearAuthCacheMethod = "clearAuthCache";
static_assert(kClearAuthCacheMethod.size() >= 8 && kClearAuthCacheMethod.size() <= 15);
inline constexpr std::string_view kSetCodeCacheDirectoryMethod = "setCodeCacheDirectory";
static_assert(kSetCodeCacheDirectoryMethod.size() >= 16 &&
              kSetCodeCacheDirectoryMethod.size() <= 23);
inline constexpr std::string_view kClearCodeCachesMethod = "clearCodeCaches";
static_assert(kClearCodeCachesMethod.size() >= 8 && kClearCodeCachesMethod.size() <= 15);
inline constexpr std::string_view kClearDataMethod = "clearData";
static_assert(kClearDataMethod.size() >= 8 && kClearDataMethod.size() <= 15);

// clearStorageData({origin, storages, quotas}).
inline constexpr std::string_view kStorageOriginOption = "origin";
// An exact length also tells this key from the similar "origins" of clearData, which has 7
// characters.
static_assert(kStorageOriginOption.size() == 6);
// When this option is absent or not a list of strings, every kind in the table is selected. An
// empty list is different: it selects none.
inline constexpr std::string_view kStorageKindsOption = "storages";
static_assert(kStorageKindsOption.size() == 8);
inline constexpr std::string_view kQuotaKindsOption = "quotas";
static_assert(kQuotaKindsOption.size() == 6);
inline constexpr std::string_view kQuotaTemporary = "temporary";
inline constexpr std::string_view kQuotaSyncable = "syncable";
// The bits are combined into one quota mask. Without a usable list both are set, giving 1 | 4 = 5;
// ["temporary"] gives 1, and a name that matches neither adds nothing.
inline constexpr uint32_t kQuotaTemporaryBit = 1;
inline constexpr uint32_t kQuotaSyncableBit = 4;

// The storage partition's kinds, sorted by name, and their removal bits.
struct StorageKindName {
  // Compared exactly, including case, with the names script passes; one that matches no row is
  // ignored.
  std::string_view name;
  uint32_t bit;
};
// Named apart from the table because ClearPartitionData also tests it alone: it decides whether
// the device id salt is reset and whether kDataCookiesBit is passed to the remover. The two cookie
// bits belong to separate masks and differ, 2 here and 0x100 there.
inline constexpr uint32_t kStorageCookiesBit = 2;
inline constexpr uint32_t kStorageLocalStorageBit = 1u << 4;
inline constexpr uint32_t kStorageIndexedDbBit = 1u << 3;
inline constexpr std::string_view kStorageKindCacheStorage = "cachestorage";
inline constexpr std::string_view kStorageKindCookies = "cookies";
inline constexpr std::string_view kStorageKindFileSystem = "filesystem";
inline constexpr std::string_view kStorageKindIndexedDb = "indexdb";
inline constexpr std::string_view kStorageKindLocalStorage = "localstorage";
inline constexpr std::string_view kStorageKindServiceWorkers = "serviceworkers";
inline constexpr std::string_view kStorageKindShaderCache = "shadercache";
// Each row needs a bit of its own, as the masks are built by OR. ["cookies", "localstorage"] gives
// 2 | 16 = 18, and all seven rows together, the default, give 446.
inline constexpr StorageKindName kStorageKindTable[] = {
    {kStorageKindCacheStorage, 1u << 8},   {kStorageKindCookies, kStorageCookiesBit},
    {kStorageKindFileSystem, 1u << 2},     {kStorageKindIndexedDb, kStorageIndexedDbBit},
    {kStorageKindLocalStorage, kStorageLocalStorageBit},   {kStorageKindServiceWorkers, 1u << 7},
    {kStorageKindShaderCache, 1u << 5},
};
// A row added or removed fails the build until this count is changed too.
static_assert(std::size(kStorageKindTable) == 7);

// clearCodeCaches({urls}).
inline constexpr std::string_view kCodeCacheUrlsOption = "urls";
static_assert(kCodeCacheUrlsOption.size() == 4);

// clearData({dataTypes, avoidClosingConnections, origins, excludeOrigins,
// originMatchingMode}).
inline constexpr std::string_view kDataTypesOption = "dataTypes";
static_assert(kDataTypesOption.size() == 9);
// Only the boolean true sets the matching bit; other truthy values, such as 1 or "yes", do not.
inline constexpr std::string_view kAvoidClosingConnectionsOption = "avoidClosingConnections";
static_assert(kAvoidClosingConnectionsOption.size() == 23);
inline constexpr std::string_view kOriginsOption = "origins";
static_assert(kOriginsOption.size() == 7);
// Giving both this list and "origins" throws. With this one alone the filter keeps its preserve
// mode, so the listed origins are the ones spared.
inline constexpr std::string_view kExcludeOriginsOption = "excludeOrigins";
static_assert(kExcludeOriginsOption.size() == 14);
inline constexpr std::string_view kOriginMatchingModeOption = "originMatchingMode";
static_assert(kOriginMatchingModeOption.size() == 18);
// The two matching modes; the second also matches an origin's data kept
// under other top-level sites.
inline constexpr std::string_view kMatchThirdPartiesIncluded = "third-parties-included";
static_assert(kMatchThirdPartiesIncluded.size() == 22);
// The one mode text that ClearBrowsingData compares against: it sets origin matching to 1, and any
// other value or none leaves it at 0.
inline constexpr std::string_view kMatchOriginInAllContexts = "origin-in-all-contexts";
static_assert(kMatchOriginInAllContexts.size() == 22);

// The data kinds, sorted by name, and their bits of the remover's mask.
struct DataKindName {
  std::string_view name;
  uint64_t bit;
};
// Tested separately because cookies are removed by registrable domain when origins are listed. For
// ["cache", "cookies"] the mask is 0x40 | 0x100 = 0x140; the cookie removal is started first and
// its bit cleared, leaving 0x40 for the second removal.
inline constexpr uint64_t kDataCookiesBit = 0x100;
inline constexpr uint64_t kDataCacheBit = 0x40;
inline constexpr uint64_t kDataLocalStorageBit = 0x10;
inline constexpr uint64_t kDataIndexedDbBit = 0x8;
// Not a kind: open connections are left alone while clearing.
inline constexpr uint64_t kDataAvoidClosingConnectionsBit = 0x8000;
inline constexpr std::string_view kDataKindBackgroundFetch = "backgroundFetch";
inline constexpr std::string_view kDataKindCache = "cache";
inline constexpr std::string_view kDataKindCookies = "cookies";
inline constexpr std::string_view kDataKindDownloads = "downloads";
inline constexpr std::string_view kDataKindFileSystems = "fileSystems";
inline constexpr std::string_view kDataKindIndexedDb = "indexedDB";
inline constexpr std::string_view kDataKindLocalStorage = "localStorage";
inline constexpr std::string_view kDataKindServiceWorkers = "serviceWorkers";
// The row order is visible to script, since failed kinds are reported in it: failed bits 0x140
// become ["cache", "cookies"]. The eight bits add up to 0x3FC and must stay clear of 0x8000, which
// is a flag and not a kind. The default mask is not built from these rows but is every bit except
// that flag.
inline constexpr DataKindName kDataKindTable[] = {
    {kDataKindBackgroundFetch, 0x200}, {kDataKindCache, kDataCacheBit},
    {kDataKindCookies, kDataCookiesBit}, {kDataKindDownloads, 0x80},
    {kDataKindFileSystems, 0x4},       {kDataKindIndexedDb, kDataIndexedDbBit},
    {kDataKindLocalStorage, kDataLocalStorageBit},     {kDataKindServiceWorkers, 0x20},
};
static_assert(std::size(kDataKindTable) == 8);

// Errors.
inline constexpr std::string_view kBothOriginListsError =
    "Use either origins or excludeOrigins, but not both";
static_assert(kBothOriginListsError.size() == 50);
// Filled with the URL.
inline constexpr std::string_view kOpaqueOriginFormat =
    "The URL '%s' has no origin whose data could be cleared";
inline constexpr std::string_view kCodeCacheDirectoryError =
    "An absolute path is required to set the code cache.";
// Thrown as a TypeError when the argument is missing, is not a string or is a relative path. The
// check covers both the length and the ending.
static_assert(kCodeCacheDirectoryError.size() == 51 && kCodeCacheDirectoryError.ends_with("che."));
// clearStorageData's origin that names no site: nothing is cleared (an
// empty key would clear every site).
inline constexpr std::string_view kUnusableStorageOriginError =
    "The origin option must be a URL with a scheme and a host";
// The rejection of clearData when a kind failed, with the kinds' names.
inline constexpr std::string_view kDataRemovalFailedError = "Failed to clear data";
static_assert(kDataRemovalFailedError.size() >= 16 && kDataRemovalFailedError.size() <= 23);
// The property on the rejection's error object that holds an array of kind names from
// kDataKindTable; script reads it to learn what was not cleared.
inline constexpr std::string_view kFailedDataTypesKey = "failedDataTypes";
static_assert(kFailedDataTypesKey.size() >= 8 && kFailedDataTypesKey.size() <= 15);

}  // namespace brivanel
