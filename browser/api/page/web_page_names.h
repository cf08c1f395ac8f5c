// Fixed texts of the page object: its kinds, the option keys its options
// constructor reads, its own events and the labels of its construction
// roads.
#pragma once

#include <string_view>

#include "common/bindings/names.h"

namespace brivanel {

// The page class as script sees it: its constructor's name, its export and
// the type named by the TypeError of a call on something that is no page.
inline constexpr std::string_view kWebPageClassName = "BrowserPage";
static_assert(kWebPageClassName.size() == 11);

// Page kinds, in PageKind's order.
inline constexpr std::string_view kPageKindBackgroundPage = "backgroundPage";
inline constexpr std::string_view kPageKindWindow = "window";
inline constexpr std::string_view kPageKindBrowserView = "browserView";
inline constexpr std::string_view kPageKindRemote = "remote";
inline constexpr std::string_view kPageKindWebview = "webview";
inline constexpr std::string_view kPageKindOffscreen = "offscreen";

// Options of the options constructor (the web-preferences dictionary).
inline constexpr std::string_view kBackgroundThrottlingOption = "backgroundThrottling";
static_assert(kBackgroundThrottlingOption.size() == 20);
inline constexpr std::string_view kPageKindOption = "type";
static_assert(kPageKindOption.size() == 4);
inline constexpr std::string_view kGuestBackgroundOption = "transparent";
static_assert(kGuestBackgroundOption.size() == 11);
inline constexpr std::string_view kEmbedderOption = "embedder";
static_assert(kEmbedderOption.size() == 8);
inline constexpr std::string_view kDevToolsAllowedOption = "devTools";
static_assert(kDevToolsAllowedOption.size() == 8);
// Keys of the open-DevTools options.
inline constexpr std::string_view kDevToolsModeOption = "mode";
static_assert(kDevToolsModeOption.size() == 4);
inline constexpr std::string_view kDevToolsActivateOption = "activate";
static_assert(kDevToolsActivateOption.size() == 8);
inline constexpr std::string_view kDevToolsTitleOption = "title";
// The workspace-folder methods' error for an empty path.
inline constexpr std::string_view kEmptyWorkspacePathError = "Empty path specified";
static_assert(kEmptyWorkspacePathError.size() == 20);
static_assert(kDevToolsTitleOption.size() == 5);
inline constexpr std::string_view kSessionOption = "session";
static_assert(kSessionOption.size() == 7);
inline constexpr std::string_view kPartitionOption = "partition";
static_assert(kPartitionOption.size() == 9);
inline constexpr std::string_view kZoomFactorOption = "zoomFactor";
static_assert(kZoomFactorOption.size() == 10);

// Events of the page itself.
inline constexpr std::string_view kPageDestroyedEvent = "destroyed";
static_assert(kPageDestroyedEvent.size() == 9);
// Emitted by the destructor of a page with a DevTools host, before the
// platform page goes.
inline constexpr std::string_view kPageWillDestroyEvent = "will-destroy";
static_assert(kPageWillDestroyEvent.size() == 12);
inline constexpr std::string_view kPagePaintEvent = "paint";
static_assert(kPagePaintEvent.size() == 5);
// Capturing a page: its two options, and the rejection when the page's
// view has nothing to copy.
inline constexpr std::string_view kCaptureStayHiddenOption = "stayHidden";
static_assert(kCaptureStayHiddenOption.size() == 10);
inline constexpr std::string_view kCaptureStayAwakeOption = "stayAwake";
static_assert(kCaptureStayAwakeOption.size() == 9);
inline constexpr std::string_view kCaptureNoSurfaceError =
    "The surface of the page is not available to copy.";
static_assert(kCaptureNoSurfaceError.size() == 49);
// A display scale above this gives captures of the display's pixels.
inline constexpr float kCaptureScaleThreshold = 1.0f;

// The script side's initialisation method of a page made from C++: the
// one every bound object's wrapper is offered.
inline constexpr std::string_view kPageInitMethod = kInitMethodKey;
static_assert(kPageInitMethod.size() == 5);

// The site of webview guest pages.
inline constexpr std::string_view kGuestSiteUrl = "brivanel-guest://webview";
static_assert(kGuestSiteUrl.size() == 24);

// One label per construction road.
inline constexpr std::string_view kOptionsConstructionLabel = "opts";
static_assert(kOptionsConstructionLabel.size() == 4);
inline constexpr std::string_view kExistingConstructionLabel = "wrap";
static_assert(kExistingConstructionLabel.size() == 4);
inline constexpr std::string_view kNewContentsConstructionLabel = "open";
static_assert(kNewContentsConstructionLabel.size() == 4);

}  // namespace brivanel

namespace brivanel {

// Web-preference keys the page preferences read.
inline constexpr std::string_view kJavaScriptPreference = "javascript";
inline constexpr std::string_view kNodeIntegrationPreference = "nodeIntegration";
inline constexpr std::string_view kContextIsolationPreference = "contextIsolation";
inline constexpr std::string_view kSandboxPreference = "sandbox";
inline constexpr std::string_view kSubframeIpcPreference = "subframeIpc";
inline constexpr std::string_view kWebSecurityPreference = "webSecurity";
inline constexpr std::string_view kPreloadPreference = "preload";
// Subframes run the preload and Node.js as the main frame does (and may
// send page traffic); dedicated workers of the page get Node.js.
inline constexpr std::string_view kNodeInSubFramesPreference = "nodeIntegrationInSubFrames";
static_assert(kNodeInSubFramesPreference.size() >= 16 && kNodeInSubFramesPreference.size() <= 31);
inline constexpr std::string_view kNodeInWorkerPreference = "nodeIntegrationInWorker";
static_assert(kNodeInWorkerPreference.size() == 23);
inline constexpr std::string_view kSpellcheckPreference = "spellcheck";
// Logged for a preload path that is not absolute (it is ignored).
inline constexpr std::string_view kRelativePreloadLog = "A preload script path must be absolute.";
static_assert(kRelativePreloadLog.size() == 39);
inline constexpr std::string_view kKeyboardForwardingOffPreference = "ignoreKeyboardInput";
static_assert(kKeyboardForwardingOffPreference.size() == 19);
// The page's own full-screen changes stay in the page: its owner window
// is left as it is.
inline constexpr std::string_view kKeepFullScreenInPagePreference =
    "disablePageFullScreenWindowResize";
static_assert(kKeepFullScreenInPagePreference.size() == 33);
// When set, each stop of loading asks the main view for its document's
// preferred size.
inline constexpr std::string_view kPreferredSizeModePreference = "enablePreferredSizeMode";
inline constexpr std::string_view kImageAnimationPolicyPreference = "imageAnimationPolicy";
inline constexpr std::string_view kImageAnimationAnimate = "animate";
inline constexpr std::string_view kImageAnimationAnimateOnce = "animateOnce";
inline constexpr std::string_view kImageAnimationNone = "noAnimation";
// The page's script may open no window.
inline constexpr std::string_view kDisablePopupsPreference = "disablePopups";
static_assert(kDisablePopupsPreference.size() == 13);
// Fonts: families by generic family (the keys below), the default and
// fixed-width sizes, the smallest size and the text encoding.
inline constexpr std::string_view kDefaultFontFamilyPreference = "defaultFontFamily";
static_assert(kDefaultFontFamilyPreference.size() == 17);
inline constexpr std::string_view kDefaultFontSizePreference = "defaultFontSize";
static_assert(kDefaultFontSizePreference.size() == 15);
inline constexpr std::string_view kDefaultMonospaceFontSizePreference = "defaultMonospaceFontSize";
static_assert(kDefaultMonospaceFontSizePreference.size() == 24);
inline constexpr std::string_view kMinimumFontSizePreference = "minimumFontSize";
static_assert(kMinimumFontSizePreference.size() == 15);
inline constexpr std::string_view kDefaultEncodingPreference = "defaultEncoding";
static_assert(kDefaultEncodingPreference.size() == 15);
// The generic families of the font map, in the order they are read.
inline constexpr std::string_view kFontFamilyStandard = "standard";
inline constexpr std::string_view kFontFamilySerif = "serif";
inline constexpr std::string_view kFontFamilySansSerif = "sansSerif";
inline constexpr std::string_view kFontFamilyMonospace = "monospace";
inline constexpr std::string_view kFontFamilyCursive = "cursive";
inline constexpr std::string_view kFontFamilyFantasy = "fantasy";
inline constexpr std::string_view kFontFamilyMath = "math";

// The rest of the preferences, in the order the preferences read them
// (with the keys above).
inline constexpr std::string_view kPluginsPreference = "plugins";
static_assert(kPluginsPreference.size() == 7);
inline constexpr std::string_view kExperimentalFeaturesPreference = "experimentalFeatures";
static_assert(kExperimentalFeaturesPreference.size() == 20);
// The guest-page element in the page's documents.
inline constexpr std::string_view kWebviewTagPreference = "webviewTag";
static_assert(kWebviewTagPreference.size() == 10);
inline constexpr std::string_view kImagesPreference = "images";
static_assert(kImagesPreference.size() == 6);
inline constexpr std::string_view kTextAreasResizablePreference = "textAreasAreResizable";
static_assert(kTextAreasResizablePreference.size() == 21);
inline constexpr std::string_view kWebGLPreference = "webgl";
static_assert(kWebGLPreference.size() == 5);
inline constexpr std::string_view kAllowInsecureContentPreference = "allowRunningInsecureContent";
static_assert(kAllowInsecureContentPreference.size() == 27);
// Whether a link or file dropped on the page may load in it.
inline constexpr std::string_view kNavigateOnDropPreference = "navigateOnDragDrop";
static_assert(kNavigateOnDropPreference.size() == 18);
inline constexpr std::string_view kAutoplayPolicyPreference = "autoplayPolicy";
static_assert(kAutoplayPolicyPreference.size() == 14);
inline constexpr std::string_view kAutoplayNoGestureRequired = "no-user-gesture-required";
inline constexpr std::string_view kAutoplayGestureRequired = "user-gesture-required";
inline constexpr std::string_view kAutoplayDocumentActivationRequired =
    "document-user-activation-required";
// Extra plain arguments and value-less switches of the page's renderer.
inline constexpr std::string_view kAdditionalArgumentsPreference = "additionalArguments";
static_assert(kAdditionalArgumentsPreference.size() == 19);
inline constexpr std::string_view kCommandLineSwitchesPreference = "commandLineSwitches";
static_assert(kCommandLineSwitchesPreference.size() == 19);
inline constexpr std::string_view kDisableDialogsPreference = "disableDialogs";
static_assert(kDisableDialogsPreference.size() == 14);
inline constexpr std::string_view kSafeDialogsPreference = "safeDialogs";
static_assert(kSafeDialogsPreference.size() == 11);
inline constexpr std::string_view kSafeDialogsMessagePreference = "safeDialogsMessage";
static_assert(kSafeDialogsMessagePreference.size() == 18);
// A fully transparent background (a colour given as well wins).
inline constexpr std::string_view kTransparentPreference = kGuestBackgroundOption;
static_assert(kTransparentPreference.size() == 11);
// Document features turned on and off by name, each a comma-joined list.
inline constexpr std::string_view kEnableDocumentFeaturesPreference = "enableDocumentFeatures";
static_assert(kEnableDocumentFeaturesPreference.size() == 22);
inline constexpr std::string_view kDisableDocumentFeaturesPreference = "disableDocumentFeatures";
static_assert(kDisableDocumentFeaturesPreference.size() == 23);
inline constexpr std::string_view kCodeCachePreference = "v8CacheOptions";
static_assert(kCodeCachePreference.size() == 14);
inline constexpr std::string_view kCodeCacheNone = "none";
inline constexpr std::string_view kCodeCacheCode = "code";
inline constexpr std::string_view kCodeCacheBypassHeatCheck = "bypassHeatCheck";
inline constexpr std::string_view kCodeCacheBypassHeatCheckAndEagerCompile =
    "bypassHeatCheckAndEagerCompile";

// The page's zoom methods: the same texts as the frame object's.
inline constexpr std::string_view kPageSetZoomLevelMethod = kFrameSetZoomLevel;
inline constexpr std::string_view kPageGetZoomLevelMethod = kFrameGetZoomLevel;
inline constexpr std::string_view kPageSetZoomFactorMethod = kFrameSetZoomFactor;
inline constexpr std::string_view kPageGetZoomFactorMethod = kFrameGetZoomFactor;
// The smallest zoom factor a page takes (it must stay above 0: a level is
// its logarithm).
inline constexpr double kMinimumZoomFactor = 0x1p-52;

}  // namespace brivanel
