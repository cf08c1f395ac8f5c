// Fixed texts of the DevTools host, its front-end bridge and the built-in
// DevTools page: the front end's message keys and request names, the
// "DevToolsAPI" methods the embedder calls, preference keys, dock states,
// the front end's URL and the MIME types of its files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/content/names.h"

namespace brivanel {

// ---- The built-in pages ------------------------------------------------------------

// The DevTools front end's host under the DevTools scheme, and the path
// prefix of its files.
inline constexpr std::string_view kDevToolsHost = platform::content::kDevToolsFrontEndHost;
inline constexpr std::string_view kFrontEndPathPrefix = platform::content::kDevToolsFrontEndPathPrefix;
// What the front end's URL is made of: scheme "://" host "/" prefix "/"
// page, then the can-dock parameter.
inline constexpr std::string_view kFrontEndPage = "index.html";
inline constexpr std::string_view kFrontEndCanDockParameter = "?can_dock=";
inline constexpr std::string_view kFrontEndCanDockTrue = "true";

// MIME types by file suffix, tested in this order (ASCII case-insensitive).
inline constexpr std::string_view kHtmlMimeType = "text/html";
static_assert(kHtmlMimeType.size() == 9);
inline constexpr std::string_view kJavaScriptMimeType = "application/javascript";
static_assert(kJavaScriptMimeType.size() == 22);
inline constexpr std::string_view kJsonMimeType = "application/json";
static_assert(kJsonMimeType.size() == 16);
inline constexpr std::string_view kTypeScriptMimeType = "application/x-typescript";
static_assert(kTypeScriptMimeType.size() == 24);
struct SuffixMimeType {
  std::string_view suffix;
  std::string_view mime_type;
};
inline constexpr std::string_view kWebManifestMimeType = "text/cache-manifest";
static_assert(kWebManifestMimeType.size() == 19);
inline constexpr SuffixMimeType kFrontEndMimeTypes[] = {
    {".html", kHtmlMimeType},       {".css", "text/css"},
    {".js", kJavaScriptMimeType},   {".mjs", kJavaScriptMimeType},
    {".png", "image/png"},          {".map", kJsonMimeType},
    {".ts", kTypeScriptMimeType},   {".gif", "image/gif"},
    {".svg", "image/svg+xml"},      {".manifest", kWebManifestMimeType},
};

// ---- Front-end messages ------------------------------------------------------------

// Keys of a message from the front end.
inline constexpr std::string_view kFrontEndMethodKey = "method";
static_assert(kFrontEndMethodKey.size() == 6);
inline constexpr std::string_view kFrontEndParamsKey = "params";
static_assert(kFrontEndParamsKey.size() == 6);
inline constexpr std::string_view kFrontEndIdKey = "id";
static_assert(kFrontEndIdKey.size() == 2);
// Logged, followed by the message, for one without a method or with
// parameters that are no list.
inline constexpr std::string_view kMalformedFrontEndMessageError =
    "Malformed DevTools front-end message: ";
static_assert(kMalformedFrontEndMessageError.size() == 38);

// The front end's global object and the methods the embedder calls on it.
inline constexpr std::string_view kDevToolsApiObject = "DevToolsAPI";
inline constexpr std::string_view kDispatchMessageMethod = "dispatchMessage";
inline constexpr std::string_view kDispatchMessageChunkMethod = "dispatchMessageChunk";
static_assert(kDispatchMessageChunkMethod.size() == 20);
inline constexpr std::string_view kEmbedderMessageAckMethod = "embedderMessageAck";
static_assert(kEmbedderMessageAckMethod.size() == 18);
inline constexpr std::string_view kAddExtensionsMethod = "addExtensions";
// An entry of its list: the DevTools page's URL, the extension's name and
// two flags.
inline constexpr std::string_view kDevToolsExtensionStartPageKey = "startPage";
static_assert(kDevToolsExtensionStartPageKey.size() == 9);
inline constexpr std::string_view kDevToolsExtensionNameKey = "name";
inline constexpr std::string_view kDevToolsExtensionExperimentalKey = "exposeExperimentalAPIs";
static_assert(kDevToolsExtensionExperimentalKey.size() == 22);
inline constexpr std::string_view kDevToolsExtensionFileAccessKey = "allowFileAccess";
static_assert(kDevToolsExtensionFileAccessKey.size() == 15);
// The permission that gives an extension's DevTools page the experimental
// interfaces.
inline constexpr std::string_view kExperimentalPermission = "experimental";
inline constexpr std::string_view kStreamWriteMethod = "streamWrite";
inline constexpr std::string_view kSetInspectedTabIdMethod = "setInspectedTabId";
static_assert(kSetInspectedTabIdMethod.size() == 17);
// The longest protocol message sent whole; longer ones go in pieces of
// one byte more (cut at code-point boundaries).
inline constexpr size_t kMaxWholeProtocolMessage = 0x1FFFFFF;
inline constexpr size_t kProtocolChunkSize = 0x2000000;

// Requests of the front end (wire names).
inline constexpr std::string_view kBringToFrontRequest = "bringToFront";
static_assert(kBringToFrontRequest.size() == 12);
inline constexpr std::string_view kCloseWindowRequest = "closeWindow";
inline constexpr std::string_view kLoadCompletedRequest = "loadCompleted";
inline constexpr std::string_view kSetInspectedPageBoundsRequest = "setInspectedPageBounds";
static_assert(kSetInspectedPageBoundsRequest.size() == 22);
inline constexpr std::string_view kInspectedUrlChangedRequest = "inspectedURLChanged";
static_assert(kInspectedUrlChangedRequest.size() == 19);
inline constexpr std::string_view kSetIsDockedRequest = "setIsDocked";
inline constexpr std::string_view kOpenInNewTabRequest = "openInNewTab";
inline constexpr std::string_view kZoomInRequest = "zoomIn";
inline constexpr std::string_view kZoomOutRequest = "zoomOut";
inline constexpr std::string_view kResetZoomRequest = "resetZoom";
inline constexpr std::string_view kDispatchProtocolMessageRequest = "dispatchProtocolMessage";
static_assert(kDispatchProtocolMessageRequest.size() == 23);
inline constexpr std::string_view kSendJsonRequest = "sendJsonRequest";
inline constexpr std::string_view kGetPreferencesRequest = "getPreferences";
inline constexpr std::string_view kGetPreferenceRequest = "getPreference";
inline constexpr std::string_view kSetPreferenceRequest = "setPreference";
inline constexpr std::string_view kRemovePreferenceRequest = "removePreference";
static_assert(kRemovePreferenceRequest.size() == 16);
inline constexpr std::string_view kClearPreferencesRequest = "clearPreferences";
static_assert(kClearPreferencesRequest.size() == 16);
inline constexpr std::string_view kGetSyncInformationRequest = "getSyncInformation";
static_assert(kGetSyncInformationRequest.size() == 18);
inline constexpr std::string_view kSyncActiveKey = "isSyncActive";
static_assert(kSyncActiveKey.size() == 12);
inline constexpr std::string_view kReattachRequest = "reattach";

// The one protocol message the host keeps for the application instead of
// sending it to the inspected page.
inline constexpr std::string_view kSpecialProtocolMessage =
    "{\"id\":0,\"method\":\"Brivanel.reloadInspect\"}";
static_assert(kSpecialProtocolMessage.size() == 42);

// ---- Files ---------------------------------------------------------------------------

inline constexpr std::string_view kSaveRequest = "save";
inline constexpr std::string_view kAppendRequest = "append";
static_assert(kAppendRequest.size() == 6);
inline constexpr std::string_view kRequestFileSystemsRequest = "requestFileSystems";
static_assert(kRequestFileSystemsRequest.size() == 18);
inline constexpr std::string_view kAddFileSystemRequest = "addFileSystem";
inline constexpr std::string_view kRemoveFileSystemRequest = "removeFileSystem";
static_assert(kRemoveFileSystemRequest.size() == 16);
inline constexpr std::string_view kSavedUrlMethod = "savedURL";
inline constexpr std::string_view kCanceledSaveUrlMethod = "canceledSaveURL";
inline constexpr std::string_view kAppendedToUrlMethod = "appendedToURL";
inline constexpr std::string_view kFileSystemAddedMethod = "fileSystemAdded";
inline constexpr std::string_view kFileSystemRemovedMethod = "fileSystemRemoved";
static_assert(kFileSystemRemovedMethod.size() == 17);
inline constexpr std::string_view kFileSystemsLoadedMethod = "fileSystemsLoaded";
static_assert(kFileSystemsLoadedMethod.size() == 17);
// Logged, followed by the path, for saved content that is no Base64.
inline constexpr std::string_view kBadBase64SaveError = "Invalid Base64 content for: ";
static_assert(kBadBase64SaveError.size() == 28);
// A workspace folder's record for the front end.
inline constexpr std::string_view kFileSystemTypeKey = "type";
inline constexpr std::string_view kFileSystemNameKey = "fileSystemName";
static_assert(kFileSystemNameKey.size() == 14);
inline constexpr std::string_view kFileSystemRootUrlKey = "rootURL";
static_assert(kFileSystemRootUrlKey.size() == 7);
inline constexpr std::string_view kFileSystemPathKey = "fileSystemPath";
static_assert(kFileSystemPathKey.size() == 14);
inline constexpr std::string_view kIsolatedFileSystemPrefix = "isolated_";
inline constexpr std::string_view kIsolatedRootName = "<root>";

// ---- Indexing, search, new tabs, the colour picker ----------------------------------

inline constexpr std::string_view kShowItemInFolderRequest = "showItemInFolder";
static_assert(kShowItemInFolderRequest.size() == 16);
inline constexpr std::string_view kIndexPathRequest = "indexPath";
inline constexpr std::string_view kStopIndexingRequest = "stopIndexing";
inline constexpr std::string_view kSearchInPathRequest = "searchInPath";
inline constexpr std::string_view kOpenSearchResultsRequest = "openSearchResultsInNewTab";
static_assert(kOpenSearchResultsRequest.size() == 25);
inline constexpr std::string_view kSetEyeDropperActiveRequest = "setEyeDropperActive";
static_assert(kSetEyeDropperActiveRequest.size() == 19);
inline constexpr std::string_view kIndexingTotalWorkMethod = "indexingTotalWorkCalculated";
static_assert(kIndexingTotalWorkMethod.size() == 27);
inline constexpr std::string_view kIndexingWorkedMethod = "indexingWorked";
inline constexpr std::string_view kIndexingDoneMethod = "indexingDone";
inline constexpr std::string_view kSearchCompletedMethod = "searchCompleted";
inline constexpr std::string_view kPickedColorMethod = "eyeDropperPickedColor";
static_assert(kPickedColorMethod.size() == 21 && kPickedColorMethod.ends_with("kedColor"));
inline constexpr std::string_view kColorRedKey = "r";
inline constexpr std::string_view kColorGreenKey = "g";
inline constexpr std::string_view kColorBlueKey = "b";
inline constexpr std::string_view kColorAlphaKey = "a";

// ---- Resource loads ----------------------------------------------------------------

inline constexpr std::string_view kLoadNetworkResourceRequest = "loadNetworkResource";
static_assert(kLoadNetworkResourceRequest.size() == 19);
// Keys of a load's reply; the net error only when the load failed.
inline constexpr std::string_view kResourceStatusKey = "statusCode";
static_assert(kResourceStatusKey.size() == 10);
inline constexpr std::string_view kResourceHeadersKey = "headers";
static_assert(kResourceHeadersKey.size() == 7);
inline constexpr std::string_view kResourceNetErrorKey = "netError";
inline constexpr std::string_view kResourceRetryWarning =
    "DevTools resource load out of resources, trying again: stream ";
// A load out of resources is tried again after 250 ms, then after twice
// the last delay, until the delay passes about ten seconds.
inline constexpr int64_t kFirstRetryDelayUs = 250000;
inline constexpr int64_t kRetryGrowthFactor = 2;
inline constexpr int64_t kLastRetryDelayUs = 9999999;

// ---- Preferences -------------------------------------------------------------------

inline constexpr std::string_view kDevToolsBoundsPref = "brivanel.devtools.bounds";
static_assert(kDevToolsBoundsPref.size() == 24 && kDevToolsBoundsPref.ends_with("s.bounds"));
inline constexpr std::string_view kDevToolsZoomPref = "brivanel.devtools.zoom";
static_assert(kDevToolsZoomPref.size() == 22 && kDevToolsZoomPref.ends_with("ols.zoom"));
inline constexpr std::string_view kDevToolsSettingsPref = "brivanel.devtools.preferences";
static_assert(kDevToolsSettingsPref.size() == 29);
inline constexpr std::string_view kBoundsLeftKey = "x";
inline constexpr std::string_view kBoundsTopKey = "y";
inline constexpr std::string_view kBoundsWidthKey = "width";
inline constexpr std::string_view kBoundsHeightKey = "height";
inline constexpr int kDefaultFrontEndWidth = 800;
inline constexpr int kDefaultFrontEndHeight = 600;

// ---- Dock states -------------------------------------------------------------------

// The front end's saved dock side in its settings.
inline constexpr std::string_view kDockStateSetting = "currentDockState";
static_assert(kDockStateSetting.size() == 16);
// Never dock.
inline constexpr std::string_view kDockStateDetach = "detach";
static_assert(kDockStateDetach.size() == 6);
inline constexpr std::string_view kDockStateUndocked = "undocked";
inline constexpr std::string_view kDockStateLeft = "left";
// The side a title-bar overlay would cover.
inline constexpr std::string_view kDockStateRight = "right";
static_assert(kDockStateRight.size() == 5);
inline constexpr char kDockStateQuote = '"';
// The front end's dock controller, called with the dock state.
inline constexpr std::string_view kSetDockSideMethod = "setDockSide";
// A separate window's title, the inspected URL in place of %s.
inline constexpr std::string_view kFrontEndTitleFormat = "Developer Tools - %s";

}  // namespace brivanel
