// Fixed texts of the runtime's renderer side: the IPC object's module and
// methods, its errors, the receiver's log lines and the test IPC object.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/bindings/names.h"
#include "common/node/names.h"

namespace brivanel {

// The renderer IPC module and the export its initializer sets.
inline constexpr std::string_view kRendererIpcModule = "renderer_ipc";
inline constexpr std::string_view kRendererIpcExport = "ipc";
inline constexpr std::string_view kRendererIpcTypeName = "RendererIpc";

// The IPC object's methods: one-way, synchronous, to the embedding page,
// request (a promise of the answer) and with transferred ports.
inline constexpr std::string_view kIpcSendMethod = "send";
inline constexpr std::string_view kIpcSendSyncMethod = "sendSync";
inline constexpr std::string_view kIpcSendToHostMethod = "sendToHost";
inline constexpr std::string_view kIpcInvokeMethod = "invoke";
inline constexpr std::string_view kIpcPostMessageMethod = "postMessage";

// Any method after the object's frame or context has gone.
inline constexpr std::string_view kIpcObjectGoneError =
    "The frame or context of this object is gone.";
static_assert(kIpcObjectGoneError.size() == 44);
// A transfer list that is not an array of distinct, usable message ports.
inline constexpr std::string_view kIpcTransferListError = "Invalid value for transfer";
static_assert(kIpcTransferListError.size() == 26);
// A request whose connection closed, or whose reply was dropped, before an
// answer came.
inline constexpr std::string_view kIpcRequestLostError =
    "The main process did not answer the request.";
// The module initialised in a context that belongs to no frame.
inline constexpr std::string_view kIpcNoFrameError =
    "The IPC module needs a context of a frame.";

// The hidden key of a context's script IPC object, and the method of it
// that receives the main process's messages.
inline constexpr std::string_view kScriptIpcHiddenKey = "brivanel:script-ipc";
inline constexpr std::string_view kScriptIpcOnMessage = "onMessage";
// The built-in script of the script IPC object.
inline constexpr std::string_view kScriptIpcBuiltin = "renderer/ipc";
// The built-in script that makes a preload's page-traffic wrapper.
inline constexpr std::string_view kPageIpcBuiltin = "renderer/page_ipc";
// The script IPC object's listener methods.
inline constexpr std::string_view kScriptIpcOn = "on";
inline constexpr std::string_view kScriptIpcOff = "off";
// What the script IPC object's on() raises for a bad channel or listener.
inline constexpr std::string_view kScriptIpcChannelTypeError = "The channel must be a string.";
inline constexpr std::string_view kScriptIpcListenerTypeError = "The listener must be a function.";
// A preload's request that the runtime answered with one of its error
// answers ({error: text}, common/api/page_ipc_answer_names.h) fails with
// this: the channel, then the answer's text.
inline constexpr std::string_view kPageIpcRequestFailedFormat = "Request on channel '%s' failed: %s";

// Logged for a message whose context has no script IPC object.
inline constexpr std::string_view kNoScriptIpcLog =
    "A message came for a frame context that has no IPC object.";
static_assert(kNoScriptIpcLog.size() == 58);
// Logged for a heap-snapshot request whose file cannot be used.
inline constexpr std::string_view kSnapshotFileLog = "The heap snapshot file cannot be opened.";
static_assert(kSnapshotFileLog.size() == 40);

// The test IPC object of flagged pages' main worlds (test builds only).
inline constexpr std::string_view kTestIpcGlobal = "__brivanelTestIpc";
inline constexpr std::string_view kTestIpcObjectKey = "ipc";
inline constexpr std::string_view kTestIpcRawSend = "rawSend";
// encode(internal, channel, value, ports?): the payload of that one-way
// message, or with a port count of that posted message with its ports.
inline constexpr std::string_view kTestIpcEncode = "encode";
// The frame object the web-frame module's initializer makes for the frame.
inline constexpr std::string_view kTestIpcWebFrame = "webFrame";
// cookiesOf(url): the frame asks the browser for the cookies of any URL,
// as a compromised renderer could.
inline constexpr std::string_view kTestIpcCookiesOf = "cookiesOf";
// storageOf(key): the frame asks the browser for the local storage of any
// storage key, as a compromised renderer could.
inline constexpr std::string_view kTestIpcStorageOf = "storageOf";
static_assert(kTestIpcStorageOf.size() == 9);
// broadcastAs(key, name, join): the frame joins (join true) or posts an
// empty message to the broadcast channel `name` of any origin key, as a
// compromised renderer could.
inline constexpr std::string_view kTestIpcBroadcastAs = "broadcastAs";
static_assert(kTestIpcBroadcastAs.size() == 11);
// blobUrlAs(origin, url, what): the frame reads ("read": the text, or
// null), registers ("register", with made-up bytes) or revokes ("revoke")
// the session's blob: URL `url` under any origin, as a compromised renderer
// could.
inline constexpr std::string_view kTestIpcBlobUrlAs = "blobUrlAs";
static_assert(kTestIpcBlobUrlAs.size() == 9);
// extensionAs(worldId, name, text, done?): a raw extension call (`name`
// with `text` as its arguments; done(outcome, results, error)) or, with
// no `done`, a raw extension message `text`, from any world of the frame.
inline constexpr std::string_view kTestIpcExtensionAs = "extensionAs";
static_assert(kTestIpcExtensionAs.size() == 11);
// extensionWorld(worldId, extensionId, code, childWindow?): the frame's
// (or the child window's frame's) isolated world
// made a content-script world of the extension (as content-script
// injection makes one), then `code` run in it; its completion value as
// text, or the error.
inline constexpr std::string_view kTestIpcExtensionWorld = "extensionWorld";
static_assert(kTestIpcExtensionWorld.size() == 14);
// indexedDBOf(key, name): the frame asks the browser for an IndexedDB
// database of any storage key, as a compromised renderer could.
inline constexpr std::string_view kTestIpcIndexedDBOf = "indexedDBOf";
static_assert(kTestIpcIndexedDBOf.size() == 11);
// indexedDBCloseOf(connection): the frame reports an IndexedDB connection
// closed, whoever holds it, as a compromised renderer could.
inline constexpr std::string_view kTestIpcIndexedDBCloseOf = "indexedDBCloseOf";
static_assert(kTestIpcIndexedDBCloseOf.size() == 16);
// indexedDBVersionChangeOf(key, name, connection): the frame tells a
// connection to a database that its version changes, without holding the
// database's turn, as a compromised renderer could.
inline constexpr std::string_view kTestIpcIndexedDBVersionChangeOf = "indexedDBVersionChangeOf";
static_assert(kTestIpcIndexedDBVersionChangeOf.size() == 24);
// readChosenFileOf(path): the frame asks the browser for the bytes of any
// path as a chosen file's (text, or null when refused), as a compromised
// renderer could.
inline constexpr std::string_view kTestIpcReadChosenFileOf = "readChosenFileOf";
// downloadOf(url, name): the frame asks the browser to download any URL,
// as a compromised renderer could (no check of the renderer's own).
inline constexpr std::string_view kTestIpcDownloadOf = "downloadOf";
// permissionOf(kind) -> whether the browser says the frame holds any
// permission kind, and requestPermissionOf(kind, callback(granted)): as a
// compromised renderer could ask, by bare number.
inline constexpr std::string_view kTestIpcPermissionOf = "permissionOf";
inline constexpr std::string_view kTestIpcRequestPermissionOf = "requestPermissionOf";
// forgedLoad(url, site): a GET of `url` through the frame's own loader
// factory naming `site` as its site for cookies, as a compromised renderer
// could; its answer is dropped.
inline constexpr std::string_view kTestIpcForgedLoad = "forgedLoad";
// badgeOf(number?): the frame sets the application badge to any number,
// 0 included, as a compromised renderer could (a page's 0 clears instead).
inline constexpr std::string_view kTestIpcBadgeOf = "badgeOf";
// devToolsSessionOf(sessionId, message) -> whether the page's debugging
// agent sent `message` to the browser as that session, attached or not, as
// a compromised renderer could.
inline constexpr std::string_view kTestIpcDevToolsSessionOf = "devToolsSessionOf";
// notificationOf(routingOffset, token, titleLength, iconBytes): a
// notification sent as it is for the frame `routingOffset` routing ids
// from this one, with that number, a title of that many characters and
// that many icon bytes; closeNotificationOf(token): a close of any number
// of this frame's. As a compromised renderer could send them.
inline constexpr std::string_view kTestIpcNotificationOf = "notificationOf";
inline constexpr std::string_view kTestIpcCloseNotificationOf = "closeNotificationOf";

// The web-frame module, the export its initializer sets and the frame
// object's type name.
inline constexpr std::string_view kWebFrameModule = "web_frame";
inline constexpr std::string_view kWebFrameExport = "mainFrame";
static_assert(kWebFrameExport.size() == 9);
inline constexpr std::string_view kFrameBindingsTypeName = "FrameBindings";
static_assert(kFrameBindingsTypeName.size() <= 16);

// The frame object's members.
inline constexpr std::string_view kFrameRoutingIdOfWindow = "getRoutingIdOfWindow";
inline constexpr std::string_view kFrameSetName = "setName";
// The zoom members and their errors are common/bindings/names.h's.
inline constexpr std::string_view kFrameGetWebPreference = "getWebPreference";
static_assert(kFrameGetWebPreference.size() == 16);
inline constexpr std::string_view kFrameIsWordMisspelled = "isWordMisspelled";
static_assert(kFrameIsWordMisspelled.size() == 16);
inline constexpr std::string_view kFrameGetWordSuggestions = "getWordSuggestions";
static_assert(kFrameGetWordSuggestions.size() == 18);
// A page's own spell checker: the member that installs it, the provider's
// check function, the error for a provider without one, and the verbose
// log lines of a language whose words cannot be split.
inline constexpr std::string_view kFrameSetSpellCheckProvider = "setSpellCheckProvider";
static_assert(kFrameSetSpellCheckProvider.size() == 21);
inline constexpr std::string_view kSpellCheckFunctionName = "spellCheck";
static_assert(kSpellCheckFunctionName.size() == 10);
inline constexpr std::string_view kSpellCheckProviderError = "The provider has no spellCheck";
static_assert(kSpellCheckProviderError.size() == 30);
inline constexpr std::string_view kSpellCheckWordIteratorLog = "Script spell checker: no word iterator here";
static_assert(kSpellCheckWordIteratorLog.size() == 43);
inline constexpr std::string_view kSpellCheckContractionLog = "Script spell checker: no contraction split";
static_assert(kSpellCheckContractionLog.size() == 42);
inline constexpr std::string_view kFrameSetVisualZoomLimits = "setVisualZoomLevelLimits";
static_assert(kFrameSetVisualZoomLimits.size() == 24);
inline constexpr std::string_view kFrameInsertText = "insertText";
inline constexpr std::string_view kFrameInsertCss = "insertCSS";
inline constexpr std::string_view kFrameRemoveInsertedCss = "removeInsertedCSS";
static_assert(kFrameRemoveInsertedCss.size() == 17);
inline constexpr std::string_view kFrameIsEvalAllowed = "isEvalAllowed";
static_assert(kFrameIsEvalAllowed.size() == 13);
inline constexpr std::string_view kFrameGetResourceUsage = "getResourceUsage";
inline constexpr std::string_view kFrameClearCache = "clearCache";
inline constexpr std::string_view kFrameExecuteJavaScript = "executeJavaScript";
static_assert(kFrameExecuteJavaScript.size() == 17);

inline constexpr std::string_view kFrameRunScriptsInIsolatedWorld =
    "executeJavaScriptInIsolatedWorld";
static_assert(kFrameRunScriptsInIsolatedWorld.size() == 32);
inline constexpr std::string_view kFrameConfigureIsolatedWorld = "setIsolatedWorldInfo";
static_assert(kFrameConfigureIsolatedWorld.size() == 20);
inline constexpr std::string_view kFrameFindByRoutingId = "findFrameByRoutingId";
inline constexpr std::string_view kFrameFindBySelector = "findFrameBySelector";
static_assert(kFrameFindBySelector.size() == 19);
inline constexpr std::string_view kFrameFindByName = "findFrameByName";
static_assert(kFrameFindByName.size() == 15);
inline constexpr std::string_view kFrameOpener = "opener";
inline constexpr std::string_view kFrameParent = "parent";
inline constexpr std::string_view kFrameTop = "top";
inline constexpr std::string_view kFrameFirstChild = "firstChild";
inline constexpr std::string_view kFrameNextSibling = "nextSibling";
inline constexpr std::string_view kFrameRoutingId = "routingId";

// A frame-bound member of a frame object whose frame has gone: the lead-in,
// the member's name, the tail.
inline constexpr std::string_view kFrameGoneLead = "The frame behind this object is gone, so ";
static_assert(kFrameGoneLead.size() <= 44);
inline constexpr std::string_view kFrameGoneTail = " cannot run.";
static_assert(kFrameGoneTail.size() <= 18);

// The file-path module: its one function, and what it raises for a value
// that is not a page's file or blob.
inline constexpr std::string_view kFilePathModule = "file_path_utils";
inline constexpr std::string_view kFilePathFunction = "getPathForFile";
static_assert(kFilePathFunction.size() == 14);
inline constexpr std::string_view kFilePathTypeError =
    "The value is not a file or blob of a page, so it has no path on the disk.";
static_assert(kFilePathTypeError.size() == 73);

// The frame object's page-preference keys: the webview flag, the hidden
// flag of webview guests, and two page options by their option names.
inline constexpr std::string_view kPreferenceIsWebView = "isWebView";
inline constexpr std::string_view kPreferenceHiddenPage = "hiddenPage";
static_assert(kPreferenceHiddenPage.size() <= 10);
inline constexpr std::string_view kPreferenceNodeIntegration = "nodeIntegration";
static_assert(kPreferenceNodeIntegration.size() <= 15);
inline constexpr std::string_view kPreferenceContextIsolation = "contextIsolation";
static_assert(kPreferenceContextIsolation.size() <= 23);
// The options key of insertCSS and its origins.
inline constexpr std::string_view kCssOriginKey = "cssOrigin";
static_assert(kCssOriginKey.size() == 9);
inline constexpr std::string_view kCssOriginAuthor = "author";
inline constexpr std::string_view kCssOriginUser = "user";

// ---- The guest-page element's main-world helpers -------------------------

// The API object's members, the hidden value passed over from the runtime's
// world, the parameter naming the object, the bundle that takes it and the
// hidden mark of a guest page's element.
inline constexpr std::string_view kAllowGuestElementDefinitionName =
    "allowGuestPageElementDefinition";
static_assert(kAllowGuestElementDefinitionName.size() == 31);
inline constexpr std::string_view kMarkGuestElementName = "setGuestMark";
static_assert(kMarkGuestElementName.size() == 12);
inline constexpr std::string_view kGuestRequestName = "guestRequest";
inline constexpr std::string_view kChildFrameRoutingIdName = "childFrameRoutingId";
inline constexpr std::string_view kGuestPageInternalKey = "guestPageInternal";
static_assert(kGuestPageInternalKey.size() == 17);
inline constexpr std::string_view kIsolatedApiParameter = "isolatedApi";
static_assert(kIsolatedApiParameter.size() == 11);
inline constexpr std::string_view kGuestMarkKey = "guestPage";
static_assert(kGuestMarkKey.size() == 9);
// The custom element names kept for the runtime's own elements: the
// guest-page element (the page kind it hosts has the same name) and the
// element that shows a guest page's content inside it.
inline constexpr std::string_view kGuestPageElementName = "webview";
static_assert(kGuestPageElementName.size() == 7);
inline constexpr std::string_view kGuestContentElementName = "guestpageview";
static_assert(kGuestContentElementName.size() == 13);

// ---- Worlds and script execution ---------------------------------------

// Test hook (test builds): isolateDataCount() -> how many Node.js isolate
// data this renderer has made.
inline constexpr std::string_view kIsolateDataCountHook = "isolateDataCount";

// The isolated world the preload runs in under context isolation.
inline constexpr int32_t kPreloadWorldId = 999;
// Its human-readable name.
inline constexpr std::string_view kPreloadWorldName = "Brivanel: preloads' world";
static_assert(kPreloadWorldName.size() == 25);
// What runs in a world only to make its context.
inline constexpr std::string_view kWorldStartScript = "void 0";
static_assert(kWorldStartScript.size() == 6);

// A script entry's keys: its text and its URL.
inline constexpr std::string_view kScriptEntryCodeKey = "code";
inline constexpr std::string_view kScriptEntryUrlKey = "url";
// Isolated-world information's keys.
inline constexpr std::string_view kWorldInfoOriginKey = "securityOrigin";
static_assert(kWorldInfoOriginKey.size() == 14);
inline constexpr std::string_view kWorldInfoCspKey = "csp";
inline constexpr std::string_view kWorldInfoNameKey = "name";
// Execution modes other than synchronous.
inline constexpr std::string_view kExecutionModeAsync = "asynchronous";
inline constexpr std::string_view kExecutionModeAsyncHoldingLoad = "asynchronousHoldingTheLoad";
static_assert(kExecutionModeAsyncHoldingLoad.size() == 26);

// An entry without script text.
inline constexpr std::string_view kScriptEntryNoCodeError = "No script text";
static_assert(kScriptEntryNoCodeError.size() == 14);
// The frame ran no source at all.
inline constexpr std::string_view kScriptNoResultError =
    "No script ran: the frame had no document for it, or its document went away before the scripts could.";
static_assert(kScriptNoResultError.size() == 100);
// The first source threw, or the promise it gave was rejected.
inline constexpr std::string_view kScriptFailedError =
    "The script threw an exception, or the promise it returned was rejected; the frame's console shows the cause.";
static_assert(kScriptFailedError.size() == 108);
// The result could not be copied into the caller's world.
inline constexpr std::string_view kScriptResultCopyError =
    "The script's result cannot be copied into the caller's world context";
static_assert(kScriptResultCopyError.size() == 68);
// A world given a content security policy but no security origin.
inline constexpr std::string_view kWorldPolicyWithoutOriginError =
    "An isolated world's content security policy needs an origin.";
static_assert(kWorldPolicyWithoutOriginError.size() == 60);
// A world id that is neither 0 (RunScriptsInIsolatedWorld only) nor an
// isolated world's.
inline constexpr std::string_view kBadWorldIdError =
    "The world id must be 0 or an isolated world's id (1 to 536870911).";

// The world bridge: the private keys of its proxy functions (invisible to
// script), the depth-limit error and the texts of failures that carry no
// message of their own.
inline constexpr std::string_view kBridgeProxyMarkerKey = "brivanel:world-bridge:proxy-for-fn";
static_assert(kBridgeProxyMarkerKey.size() == 34 && kBridgeProxyMarkerKey.ends_with("fn"));
inline constexpr std::string_view kBridgeFunctionKey = "brivanel:world-bridge:target-fn";
static_assert(kBridgeFunctionKey.size() == 31);
inline constexpr std::string_view kBridgeReceiverKey = "brivanel:world-bridge:proxydata:receiver";
static_assert(kBridgeReceiverKey.size() == 40 && kBridgeReceiverKey.ends_with("receiver"));
inline constexpr std::string_view kBridgeDynamicPropertiesKey =
    "brivanel:world-bridge:proxydata:dynamic-property";
static_assert(kBridgeDynamicPropertiesKey.size() == 48);
// A value nested 1000 levels deep or more.
inline constexpr std::string_view kBridgeDepthError = "The value passed between worlds is nested too deeply.";
// The called function threw a non-object, or an object with no string message.
inline constexpr std::string_view kBridgeThrownValueError =
    "The function called from another world threw something that is not an Error with a message, so none is passed.";
static_assert(kBridgeThrownValueError.size() == 110);
inline constexpr std::string_view kBridgeReturnValueError =
    "The value returned by a function called from another world could not be passed back into the world that called it, and that failure gave no message.";
static_assert(kBridgeReturnValueError.size() == 148);
inline constexpr std::string_view kBridgeFulfilledValueError =
    "The value a promise from another world fulfilled with could not be passed into this world, and the failure gave no message; so the promise given to this world is rejected with this error instead of being fulfilled at all.";
static_assert(kBridgeFulfilledValueError.size() == 221);
inline constexpr std::string_view kBridgeRejectedReasonError =
    
    "The reason a promise from another world was rejected with could not be passed into this world, and the failure gave no message; so the promise given to this world is rejected with this error instead of with the given reason.";
static_assert(kBridgeRejectedReasonError.size() == 224);

// The world bridge module and its functions.
inline constexpr std::string_view kWorldBridgeModule = "world_bridge";
inline constexpr std::string_view kPublishIntoWorld = "publishIntoWorld";
static_assert(kPublishIntoWorld.size() == 16);
inline constexpr std::string_view kOverrideGlobalValue = "overrideMainWorldGlobalValueByKeyPath";
static_assert(kOverrideGlobalValue.size() == 37);
inline constexpr std::string_view kOverrideGlobalProperty = "overrideMainWorldGlobalPropertyByKeyPath";
static_assert(kOverrideGlobalProperty.size() == 40);
inline constexpr std::string_view kIsCallerInMainWorld = "isCallerInTheMainWorld";
static_assert(kIsCallerInMainWorld.size() == 22);
// Publishing under a name the target global has (own or inherited), or a
// second time.
inline constexpr std::string_view kPublishNameTakenError =
    "The target global already has this name, so no API is published on it.";
static_assert(kPublishNameTakenError.size() == 70);
// A module function called from a context that belongs to no frame, or for
// a world the frame cannot give.
inline constexpr std::string_view kWorldBridgeNoFrameError =
    "The world bridge needs a context of a frame and a world it has.";
// The process feature that leaves published values writable and unfrozen
// (off unless enabled).
inline constexpr std::string_view kWritablePublishedApisFeature = "WorldBridgeWritablePublishedValues";

// The renderer's crash-reporter module: the extra parameters this
// process's crash reports carry, under the names every crash-parameter
// surface uses.
inline constexpr std::string_view kCrashKeysModule = "renderer_crash_keys";
inline constexpr std::string_view kCrashKeysSetMethod = kAddCrashParameterMethod;
static_assert(kCrashKeysSetMethod.size() == 17);
inline constexpr std::string_view kCrashKeysClearMethod = kRemoveCrashParameterMethod;
static_assert(kCrashKeysClearMethod.size() == 20);
inline constexpr std::string_view kCrashKeysListMethod = kGetCrashParametersMethod;
static_assert(kCrashKeysListMethod.size() == 13);

// The sandboxed renderer's bundle: its built-in script id and the name of
// the one parameter it is called with, the binding object.
inline constexpr std::string_view kSandboxBundleId = "renderer/sandbox_bundle_init";
static_assert(kSandboxBundleId.size() == 28);
inline constexpr std::string_view kSandboxBindingParameter = "binding";
static_assert(kSandboxBindingParameter.size() == 7);
// The binding object's module getter, preload compiler and process object.
inline constexpr std::string_view kSandboxGetModule = "get";
static_assert(kSandboxGetModule.size() == 3);
inline constexpr std::string_view kSandboxCreatePreloadScript = "createPreloadScript";
static_assert(kSandboxCreatePreloadScript.size() == 19);
inline constexpr std::string_view kSandboxProcessObject = "process";
static_assert(kSandboxProcessObject.size() == 7);
// Keys of the sandbox's `process` object (besides the process methods and
// the frame's keys).
inline constexpr std::string_view kSandboxUptimeMethod = "uptime";
static_assert(kSandboxUptimeMethod.size() == 6);
inline constexpr std::string_view kSandboxArgvKey = "argv";
static_assert(kSandboxArgvKey.size() == 4);
inline constexpr std::string_view kSandboxPidKey = "pid";
static_assert(kSandboxPidKey.size() == 3);
inline constexpr std::string_view kSandboxedProcessKey = "sandboxed";
static_assert(kSandboxedProcessKey.size() == 9);
// Hidden keys on a sandboxed page's global object: the getter's module
// cache, and the bundle's callback for process events.
inline constexpr std::string_view kSandboxModuleCacheKey = "sandbox:module-cache";
static_assert(kSandboxModuleCacheKey.size() == 20);
inline constexpr std::string_view kSandboxEventCallbackKey = "sandbox:on-process";
static_assert(kSandboxEventCallbackKey.size() == 18);
// The getter's error for a name that is no module of this process; %s is
// the name. The bundle's require gives the same for a module it withholds.
inline constexpr std::string_view kSandboxNoModuleFormat = "No such module: %s";
// The built-in script that sets up guest-page elements in a main world,
// and the name of its one parameter, the API object.
inline constexpr std::string_view kIsolatedBundleId = "renderer/isolated_bundle_init";
static_assert(kIsolatedBundleId.size() == 29);
// Logged, with the path, for a preload that cannot be read, compiled or
// run.
inline constexpr std::string_view kSandboxPreloadErrorText = "Unable to load preload script:";
// Process events of a page's preload.
inline constexpr std::string_view kProcessLoadedEvent = "loaded";
static_assert(kProcessLoadedEvent.size() == 6);
// (document-start, document-end and exit: kDocumentStartEvent,
// kDocumentEndEvent and kProcessExitEvent below.)


// ---- Node.js in page contexts ----------------------------------------------

// The values the runtime puts on a page context's `process`: whether the
// frame is its page's main frame, whether the page isolates its preload,
// and the context's id (the renderer's client id, then a counter).
inline constexpr std::string_view kProcessIsMainFrameKey = "isMainFrame";
static_assert(kProcessIsMainFrameKey.size() == 11);
inline constexpr std::string_view kProcessContextIsolatedKey = "contextIsolated";
static_assert(kProcessContextIsolatedKey.size() == 15);
inline constexpr std::string_view kProcessContextIdKey = "contextId";
static_assert(kProcessContextIdKey.size() == 9);
// Between the client id and the counter of a context id.
inline constexpr std::string_view kContextIdSeparator = "-";

// Emitted on a page environment's `process` as its document starts and
// when it has been parsed.
inline constexpr std::string_view kDocumentStartEvent = "document-start";
static_assert(kDocumentStartEvent.size() == 14);
inline constexpr std::string_view kDocumentEndEvent = "document-end";
static_assert(kDocumentEndEvent.size() == 12);
// Emitted as a page environment's context goes.
inline constexpr std::string_view kProcessExitEvent = "exit";

// The page's own globals kept under a prefix before Node.js bootstraps,
// which the renderer's initialisation script puts back.
inline constexpr std::string_view kPageGlobalPrefix = "_brv_";
static_assert(kPageGlobalPrefix.size() == 5);
inline constexpr std::string_view kPageGlobalNames[] = {"fetch", "Response", "FormData", "Request",
                                                        "Headers"};
// The same names for scripts, comma-separated.
inline constexpr std::string_view kPageGlobalNameList = "fetch,Response,FormData,Request,Headers";

// Hidden values of `process` that the renderer's initialisation script
// reads: whether the page's own scripts keep Node.js, and the world the
// preload runs in.
inline constexpr std::string_view kNodeIntegrationHiddenKey = "brivanel:node-integration";
// The renderer's public API: the page-traffic wrapper's export key.
inline constexpr std::string_view kPageIpcExportKey = "pageIpc";
// The world bridge module's export key in the renderer's public API.
inline constexpr std::string_view kWorldBridgeExportKey = "worldBridge";
// The preload's frame object (the web-frame module's) and the file-path
// module in the renderer's public API.
inline constexpr std::string_view kWebFrameExportKey = "webFrame";
inline constexpr std::string_view kFilePathExportKey = "filePathUtils";
// Logged when a preload script throws; the error follows.
inline constexpr std::string_view kPreloadErrorLog = "Unable to load preload script: ";

}  // namespace brivanel
