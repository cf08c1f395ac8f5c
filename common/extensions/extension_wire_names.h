// The texts of the messages between the browser's and a renderer's
// extension layers (JSON objects; `type` picks the kind), and the list the
// browser gives a renderer: both ends read these.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kWireTypeKey = "type";
inline constexpr std::string_view kWireContextMessage = "context";
inline constexpr std::string_view kWireAddListenerMessage = "addListener";
inline constexpr std::string_view kWireRemoveListenerMessage = "removeListener";
inline constexpr std::string_view kWireOpenChannelMessage = "openChannel";
inline constexpr std::string_view kWireChannelOpenedMessage = "channelOpened";
inline constexpr std::string_view kWireConnectMessage = "connect";
inline constexpr std::string_view kWirePostMessage = "postMessage";
inline constexpr std::string_view kWireClosePortMessage = "closePort";
inline constexpr std::string_view kWireEventMessage = "event";
inline constexpr std::string_view kWireExtensionIdKey = "extensionId";

// The list: {extensions: [{id, url, manifest, serviceWorker}], functions,
// contextType}.
inline constexpr std::string_view kWireExtensionsKey = "extensions";
inline constexpr std::string_view kWireFunctionsKey = "functions";
inline constexpr std::string_view kWireContextTypeKey = "contextType";
inline constexpr std::string_view kWireIdKey = "id";
inline constexpr std::string_view kWireUrlKey = "url";
inline constexpr std::string_view kWireManifestKey = "manifest";
inline constexpr std::string_view kWireWorkerScriptKey = "serviceWorker";
// contextType's values.
inline constexpr int kWireExtensionPageContext = 1;
inline constexpr int kWireBackgroundPageContext = 2;

// The world a version-3 background worker's calls and messages travel
// under, over the connection of the hidden page that hosts it: the last
// world id below the content scripts' range. The browser believes it only
// from that hosting page of an extension whose background is a worker.
inline constexpr int kWireServiceWorkerWorldId = 1048575;

// The events messaging opens channels for.
inline constexpr std::string_view kWireMessageEvent = "runtime.onMessage";
inline constexpr std::string_view kWireConnectEvent = "runtime.onConnect";
// The other events of the API object.
inline constexpr std::string_view kWireStorageChangedEvent = "storage.onChanged";
inline constexpr std::string_view kWireInstalledEvent = "runtime.onInstalled";
inline constexpr std::string_view kWireStartupEvent = "runtime.onStartup";

}  // namespace brivanel
