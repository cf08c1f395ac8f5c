// Fixed texts of the extension API's road in the browser: the function
// dispatcher, messaging, events and local storage.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/extensions/extension_wire_names.h"

namespace brivanel {

// The answer to a caller the browser does not let call the function.
inline constexpr std::string_view kApiNoApiAccessError =
    "This script context may not call that extension function";
// %s: the function's name.
inline constexpr std::string_view kApiUnknownFunctionErrorFormat = "Unknown extension function '%s'";
// The arguments of a call are not a JSON list.
inline constexpr std::string_view kApiArgumentsNotListError = "The arguments are not a list";
// A message nobody listens for at the other end.
inline constexpr std::string_view kApiNoReceiverError =
    "No receiver took the message: nothing listens at the other end";

// The keys of the messages between the browser and a renderer's
// extension layer (JSON objects; `type` picks the kind).
inline constexpr std::string_view kApiEventNameKey = "event";
inline constexpr std::string_view kApiArgumentsKey = "args";
inline constexpr std::string_view kApiRequestIdKey = "requestId";
inline constexpr std::string_view kApiChannelIdKey = "channelId";
inline constexpr std::string_view kApiChannelNameKey = "name";
inline constexpr std::string_view kApiOneShotKey = "oneShot";
inline constexpr std::string_view kApiPortMessageKey = "message";
inline constexpr std::string_view kApiTargetTabKey = "tabId";
inline constexpr std::string_view kApiTargetFrameKey = "frameId";
inline constexpr std::string_view kApiTargetDocumentKey = "documentId";
inline constexpr std::string_view kApiSenderKey = "sender";
inline constexpr std::string_view kApiChannelErrorKey = "error";
inline constexpr std::string_view kApiReceiversKey = "receivers";

// A message's sender as its receiver sees it.
inline constexpr std::string_view kApiSenderIdKey = "id";
inline constexpr std::string_view kApiSenderUrlKey = "url";
inline constexpr std::string_view kApiSenderOriginKey = "origin";
inline constexpr std::string_view kApiSenderFrameIdKey = "frameId";
inline constexpr std::string_view kApiSenderDocumentIdKey = "documentId";
inline constexpr std::string_view kApiSenderTabKey = "tab";
// The sender's tab record.
inline constexpr std::string_view kApiTabIdKey = "id";
inline constexpr std::string_view kApiTabUrlKey = "url";
inline constexpr std::string_view kApiTabTitleKey = "title";
inline constexpr std::string_view kApiTabAudibleKey = "audible";
inline constexpr std::string_view kApiTabIndexKey = "index";
inline constexpr std::string_view kApiTabActiveKey = "active";

// Message types, the extension list's keys and the storage event are the
// wire names both sides share (common/extensions/extension_wire_names.h).
// The storage area the local functions serve, and the change's keys.
inline constexpr std::string_view kApiLocalAreaName = "local";
inline constexpr std::string_view kApiOldValueKey = "oldValue";
inline constexpr std::string_view kApiNewValueKey = "newValue";

// Framework functions (name in the function registry).
inline constexpr std::string_view kApiGetManifestFunction = "runtime.getManifest";
inline constexpr std::string_view kApiGetPlatformInfoFunction = "runtime.getPlatformInfo";
inline constexpr std::string_view kApiReloadFunction = "runtime.reload";
inline constexpr std::string_view kApiRequestUpdateCheckFunction = "runtime.requestUpdateCheck";
inline constexpr std::string_view kApiStorageGetFunction = "storage.local.get";
inline constexpr std::string_view kApiStorageSetFunction = "storage.local.set";
inline constexpr std::string_view kApiStorageRemoveFunction = "storage.local.remove";
inline constexpr std::string_view kApiStorageClearFunction = "storage.local.clear";
inline constexpr std::string_view kApiStorageBytesInUseFunction = "storage.local.getBytesInUse";

// Platform information's keys and values.
inline constexpr std::string_view kApiPlatformOsKey = "os";
inline constexpr std::string_view kApiPlatformArchKey = "arch";
inline constexpr std::string_view kApiPlatformNaclArchKey = "nacl_arch";
// The update check's answer: updates are not supported here.
inline constexpr std::string_view kApiUpdateStatusKey = "status";
inline constexpr std::string_view kApiUpdateStatusNoUpdate = "no_update";
inline constexpr std::string_view kApiRuntimeUnavailableError = "The runtime cannot do that here";
static_assert(kApiRuntimeUnavailableError.size() == 31);

// Local storage: the file in the extension's store folder, the limits.
inline constexpr std::string_view kApiLocalStoreFileName = "store.json";
inline constexpr size_t kApiLocalStoreQuotaBytes = size_t{10} << 20;
inline constexpr size_t kApiLocalStoreMaxKeys = 100000;
inline constexpr std::string_view kApiStorageQuotaError =
    "Local storage is full: the values would pass its quota";
inline constexpr std::string_view kApiStorageWriteError = "Local storage could not be written";
inline constexpr std::string_view kApiStorageKeysTypeError =
    "Keys must be a text, a list of texts, an object or null";
inline constexpr std::string_view kApiStorageItemsTypeError = "The items to store must be an object";

}  // namespace brivanel
