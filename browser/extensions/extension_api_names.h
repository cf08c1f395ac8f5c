// Fixed texts of the extension API's road in the browser: the function
// dispatcher, messaging, events and local storage.
#pragma once

#include <cstddef>
#include <string_view>

namespace brivanel {

// The answer to a caller the browser does not let call the function.
inline constexpr std::string_view kNoApiAccessError =
    "This script context may not call that extension function";
// %s: the function's name.
inline constexpr std::string_view kUnknownFunctionErrorFormat = "Unknown extension function '%s'";
// The arguments of a call are not a JSON list.
inline constexpr std::string_view kArgumentsNotListError = "The arguments are not a list";
// A message nobody listens for at the other end.
inline constexpr std::string_view kNoReceiverError =
    "No receiver took the message: nothing listens at the other end";
// The message was not JSON-serialisable on the sender's side, or too big.
inline constexpr std::string_view kBadMessageError = "The message could not be sent as JSON";

// The keys of the messages between the browser and a renderer's
// extension layer (JSON objects; `type` picks the kind).
inline constexpr std::string_view kMessageTypeKey = "type";
inline constexpr std::string_view kContextMessage = "context";
inline constexpr std::string_view kAddListenerMessage = "addListener";
inline constexpr std::string_view kRemoveListenerMessage = "removeListener";
inline constexpr std::string_view kOpenChannelMessage = "openChannel";
inline constexpr std::string_view kChannelOpenedMessage = "channelOpened";
inline constexpr std::string_view kConnectMessage = "connect";
inline constexpr std::string_view kPostMessage = "postMessage";
inline constexpr std::string_view kClosePortMessage = "closePort";
inline constexpr std::string_view kEventMessage = "event";
inline constexpr std::string_view kExtensionIdKey = "extensionId";
inline constexpr std::string_view kEventNameKey = "event";
inline constexpr std::string_view kArgumentsKey = "args";
inline constexpr std::string_view kRequestIdKey = "requestId";
inline constexpr std::string_view kChannelIdKey = "channelId";
inline constexpr std::string_view kChannelNameKey = "name";
inline constexpr std::string_view kOneShotKey = "oneShot";
inline constexpr std::string_view kPortMessageKey = "message";
inline constexpr std::string_view kTargetTabKey = "tabId";
inline constexpr std::string_view kTargetFrameKey = "frameId";
inline constexpr std::string_view kTargetDocumentKey = "documentId";
inline constexpr std::string_view kSenderKey = "sender";
inline constexpr std::string_view kErrorKey = "error";
inline constexpr std::string_view kReceiversKey = "receivers";
// The extension list's keys (the renderer's copy of the registry).
inline constexpr std::string_view kExtListExtensionsKey = "extensions";
inline constexpr std::string_view kFunctionsKey = "functions";
inline constexpr std::string_view kContextTypeKey = "contextType";
inline constexpr std::string_view kExtListIdKey = "id";
inline constexpr std::string_view kExtListUrlKey = "url";
inline constexpr std::string_view kManifestKey = "manifest";
inline constexpr std::string_view kWorkerScriptKey = "serviceWorker";

// A message's sender as its receiver sees it.
inline constexpr std::string_view kSenderIdKey = "id";
inline constexpr std::string_view kSenderUrlKey = "url";
inline constexpr std::string_view kSenderOriginKey = "origin";
inline constexpr std::string_view kSenderFrameIdKey = "frameId";
inline constexpr std::string_view kSenderDocumentIdKey = "documentId";
inline constexpr std::string_view kSenderTabKey = "tab";
// The sender's tab record.
inline constexpr std::string_view kTabIdKey = "id";
inline constexpr std::string_view kTabUrlKey = "url";
inline constexpr std::string_view kTabTitleKey = "title";
inline constexpr std::string_view kTabAudibleKey = "audible";
inline constexpr std::string_view kTabIndexKey = "index";
inline constexpr std::string_view kTabActiveKey = "active";

// Events the framework raises itself.
inline constexpr std::string_view kStorageChangedEvent = "storage.onChanged";
inline constexpr std::string_view kInstalledEvent = "runtime.onInstalled";
inline constexpr std::string_view kStartupEvent = "runtime.onStartup";
// The installed event's reason.
inline constexpr std::string_view kInstallReasonKey = "reason";
inline constexpr std::string_view kInstallReason = "install";
// The storage area the local functions serve, and the change's keys.
inline constexpr std::string_view kLocalAreaName = "local";
inline constexpr std::string_view kOldValueKey = "oldValue";
inline constexpr std::string_view kNewValueKey = "newValue";

// Framework functions (name in the function registry).
inline constexpr std::string_view kGetManifestFunction = "runtime.getManifest";
inline constexpr std::string_view kGetPlatformInfoFunction = "runtime.getPlatformInfo";
inline constexpr std::string_view kReloadFunction = "runtime.reload";
inline constexpr std::string_view kRequestUpdateCheckFunction = "runtime.requestUpdateCheck";
inline constexpr std::string_view kStorageGetFunction = "storage.local.get";
inline constexpr std::string_view kStorageSetFunction = "storage.local.set";
inline constexpr std::string_view kStorageRemoveFunction = "storage.local.remove";
inline constexpr std::string_view kStorageClearFunction = "storage.local.clear";
inline constexpr std::string_view kStorageBytesInUseFunction = "storage.local.getBytesInUse";

// Platform information's keys and values.
inline constexpr std::string_view kPlatformOsKey = "os";
inline constexpr std::string_view kPlatformArchKey = "arch";
inline constexpr std::string_view kPlatformNaclArchKey = "nacl_arch";
// The update check's answer: updates are not supported here.
inline constexpr std::string_view kUpdateStatusKey = "status";
inline constexpr std::string_view kUpdateStatusNoUpdate = "no_update";
inline constexpr std::string_view kRuntimeUnavailableError = "The runtime cannot do that here";
static_assert(kRuntimeUnavailableError.size() == 31);

// Local storage: the file in the extension's store folder, the limits.
inline constexpr std::string_view kLocalStoreFileName = "store.json";
inline constexpr size_t kLocalStoreQuotaBytes = size_t{10} << 20;
inline constexpr size_t kLocalStoreMaxKeys = 100000;
inline constexpr std::string_view kStorageQuotaError =
    "Local storage is full: the values would pass its quota";
inline constexpr std::string_view kStorageWriteError = "Local storage could not be written";
inline constexpr std::string_view kStorageKeysTypeError =
    "Keys must be a text, a list of texts, an object or null";
inline constexpr std::string_view kStorageItemsTypeError = "The items to store must be an object";

}  // namespace brivanel
