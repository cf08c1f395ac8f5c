// Writes the fixed texts that the end-to-end tests need as one JSON object
// (build/fixed_texts.json), so that the tests read the very constants the
// runtime is built with instead of restating them.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "browser/api/image_view_names.h"
#include "browser/api/top_level_window_method_names.h"
#include "browser/api/top_level_window_names.h"
#include "browser/api/view_names.h"
#include "browser/api/window_test_hook_names.h"
#include "browser/names.h"
#include "browser/net/protocol_names.h"
#include "browser/win/names.h"
#include "common/api/message_port_names.h"
#include "common/archive/names.h"
#include "common/bindings/names.h"
#include "common/node/names.h"
#include "platform/binding/names.h"
#include "platform/content/names.h"
#include "utility/names.h"

namespace {

// Prints one flat JSON object to standard output, one entry per constant, with the constant's C++
// identifier as the key. The PUT macros turn an identifier into both the key text and the value;
// overloads of Put choose between a quoted string and a bare number, and PutList writes an array.
// They all go through Key, which writes the separator and name and relies on this flag to know
// whether the opening brace is still due. Output is streamed in call order with nothing buffered
// for later correction, so a value must directly follow its key.
bool g_first = true;

std::string Quote(std::string_view text) {
  std::string out = "\"";
  // The loop variable is unsigned on purpose. Where plain char is signed, the UTF-8 byte 0xC3
  // would be -61, pass the test for being below 0x20 and be escaped as a control character, which
  // would break up the multi-byte sequence.
  for (unsigned char c : text) {
    // These are the two printable characters that JSON does not allow bare inside a string. A text
    // such as C:\x is therefore written as C:\\x, and a JSON parser gives back the single
    // backslash.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Starts an entry and leaves the output right after the colon, so the caller has to print exactly
// one JSON value next. The separator is written before an entry rather than after it: the first
// call prints the opening brace and later calls print a comma. Two entries thus begin as {"kA":
// and then ,"kB": with line breaks between, and no trailing comma can be left at the end.
void Key(const char* name) {
  std::printf("%s\n  %s: ", g_first ? "{" : ",", Quote(name).c_str());
  // Cleared for good after the first key. The top-level list has one such flag for the whole run,
  // so the program can write just one object.
  g_first = false;
}

// Writes a string entry. It also takes constants declared as character arrays or pointers, because
// those convert to a string_view and not to int. The value is printed through a %s format rather
// than as the format itself, so a percent sign inside a constant is harmless.
void Put(const char* name, std::string_view value) {
  Key(name);
  std::printf("%s", Quote(value).c_str());
}

// Writes a number entry without quotes, so a reader gets a JSON number and not a string. Overload
// resolution also sends other arithmetic types here: a bool would print as 1 or 0, and a single
// char as its character code, for example 44 for a comma. A constant that should appear as text
// therefore has to be declared as a string, and a number has to fit in an int.
void Put(const char* name, int value) {
  Key(name);
  std::printf("%d", value);
}

// Writes an array of strings from whatever can be iterated and whose elements convert to
// string_view, which covers both constant arrays and the vectors built in main. A list of a, b and
// c is printed as ["a", "b", "c"], and an empty one as []. The order of the elements is kept, so a
// reader may use positions in the array as positions in the C++ list. A list of numbers does not
// compile here.
template <typename List>
void PutList(const char* name, const List& list) {
  Key(name);
  std::printf("[");
  // This flag is separate from the one for the object's entries. It starts afresh for each list,
  // so that the first element has no comma before it however many entries were written earlier.
  bool first = true;
  for (std::string_view item : list) {
    std::printf("%s%s", first ? "" : ", ", Quote(item).c_str());
    first = false;
  }
  std::printf("]");
}

}  // namespace

// Uses the bare identifier as the key and the qualified one as the value: PUT(brivanel::vesk,
// kModuleName) becomes Put("kModuleName", brivanel::vesk::kModuleName). The namespace does not
// reach the JSON, so an identifier may be used once across all namespaces; a repeated key would
// make many parsers keep just the last value. Renaming a constant renames its key, and readers of
// the JSON have to follow.
#define PUT(ns, name) Put(#name, ns::name)
// The list form has its own macro because an array constant has no conversion that either Put
// overload could take. The key is made in the same way and shares the same flat set of names.
#define PUT_LIST(ns, name) PutList(#name, ns::name)

// Prints the entries from top to bottom. The section comments group the calls for people and leave
// no trace in the output, and JSON readers look keys up by name, so a line may move between
// sections without effect. A constant that is renamed or removed in its header stops this program
// from compiling, which reports the change at build time. Deleting a line here does compile, but
// its key is then absent from the JSON.
int main() {
  // Process entry and main delegate.
  PUT(brivanel, kRunAsNodeEnvVar);
  PUT(brivanel, kImageFromPathHook);
  PUT(brivanel, kImageFromValueError);
  PUT(brivanel, kVersionArgument);
  PUT(brivanel, kApplicationsUnavailable);
  PUT(brivanel, kEnableSandboxSwitch);
  PUT(brivanel, kDisableSandboxEnvVar);
  PUT(brivanel, kAltSnapshotFileName);
  PUT(brivanel, kRelauncherProcessType);
  PUT(brivanel, kAppLogsFolderName);
  PUT(brivanel, kCrashDumpsFolderName);
  PUT(brivanel, kDictionariesFolderName);
  PUT(brivanel, kCrashDumpDirEnvVar);
  PUT(brivanel, kProductName);
  // This is the constant itself, while kRuntimeVersionKey further down is a separate constant with
  // a key of its own. Many identifiers here differ by such an ending, and the JSON key has to be
  // copied in full.
  PUT(brivanel, kRuntimeVersion);
  PUT(brivanel, kProductAnnotationKey);
  PUT(brivanel, kVersionAnnotationKey);
  // Fuses.
  PUT(brivanel, kFuseMarker);
  // The form of this entry follows the declared type of the constant: an integer is written bare,
  // a string in quotes. Changing the type in the header changes the JSON type that a reader
  // receives, with no edit here.
  PUT(brivanel, kFuseCount);
  // The names are written in the order of the C++ list, so index 0 in the JSON array is the list's
  // first element. Reordering the list in its header reorders the array as well.
  PUT_LIST(brivanel, kFuseNames);
  // Schemes.
  PUT(brivanel, kStandardSchemesSwitch);
  PUT(brivanel, kSecureSchemesSwitch);
  PUT(brivanel, kBypassCspSchemesSwitch);
  PUT(brivanel, kServiceWorkerSchemesSwitch);
  PUT(brivanel, kCorsSchemesSwitch);
  PUT(brivanel, kSchemeListSeparator);
  // Crash keys and logging.
  PUT(brivanel, kProcessTypeCrashKey);
  PUT(brivanel, kPlatformCrashKey);
  PUT(brivanel, kPlatformCrashKeyValue);
  PUT(brivanel, kBrowserProcessTypeName);
  PUT(brivanel, kEnableLoggingSwitch);
  PUT(brivanel, kEnableLoggingEnvVar);
  PUT(brivanel, kLogFileSwitch);
  PUT(brivanel, kLogFileEnvVar);
  PUT(brivanel, kLogLevelSwitch);
  PUT(brivanel, kLogToFileValue);
  PUT(brivanel, kDefaultLogFileName);
  // Relaunch.
  PUT(brivanel, kRelauncherTypeArgument);
  PUT(brivanel, kRelauncherSwitch);
  PUT(brivanel, kRelauncherArgumentSeparator);
  PUT(brivanel, kRelaunchPipesSwitch);
  // Taken by whichever Put overload fits its type, as the other entries are. If it is an integer,
  // a reader that builds command lines or paths from it has to turn the JSON number into text
  // first.
  PUT(brivanel, kRelaunchParentPipeFd);
  PUT(brivanel, kRelaunchReadyPipeFd);
  // Node.js in the browser process.
  PUT(brivanel, kRuntimeVersionKey);
  PUT(brivanel, kPlatformVersionKey);
  PUT(brivanel, kPlatformVersion);
  PUT(brivanel, kProcessTypeProperty);
  PUT(brivanel, kResourcesFolderName);
  PUT(brivanel, kAppArchiveLocation);
  PUT(brivanel, kAppFolderLocation);
  PUT(brivanel, kDefaultAppLocation);
  PUT(brivanel, kLocalStateFileName);
  PUT(brivanel, kPublicModuleName);
  PUT(brivanel, kInitScriptPrefix);
  PUT(brivanel, kInitScriptSuffix);
  PUT(brivanel, kForkWithoutRunAsNodeError);
  PUT(brivanel, kNodeOptionsVariable);
  PUT(brivanel, kCommandLineModule);
  PUT(brivanel, kAppendSwitchMethod);
  PUT(brivanel, kGetSwitchValueMethod);
  PUT(brivanel, kEmptyCommonModule);
  // The engine stand-in.
  PUT(platform::content, kProcessTypeSwitch);
  PUT(platform::content, kUserDataDirSwitch);
  PUT(platform::content, kNoSandboxSwitch);
  PUT(platform::content, kChannelSwitch);
  PUT(platform::content, kChildChannelFd);
  PUT(platform::content, kCrashClientHandleSwitch);
  PUT(platform::content, kLaunchErrorPrefix);
  PUT(platform::content, kLaunchErrorSeparator);
  PUT(platform::content, kLaunchFolderError);
  PUT(platform::content, kRendererProcess);
  PUT(platform::content, kUtilityProcess);
  PUT(platform::content, kGpuProcess);
  PUT(platform::content, kCrashHandlerProcess);
  PUT(platform::content, kFileScheme);
  PUT(platform::content, kExtensionScheme);
  PUT(platform::content, kSnapshotLogPrefix);
  PUT(platform::content, kDefaultSnapshotLogText);
  PUT(platform::content, kSchemeListLogPrefix);
  // Written as one array under one key, so a reader picks a label by position and depends on the
  // order in the header.
  PUT_LIST(platform::content, kSchemeListLabels);
  PUT(platform::content, kStackDumpSignalText);
  // Qualified with brivanel although its neighbours are in platform::content. The macro needs the
  // namespace in which the constant is declared, and the section it is listed in plays no part.
  PUT(brivanel, kEnableStackDumpingEnvVar);
  // Archives.
  PUT(brivanel::vesk, kModuleName);
  PUT(brivanel::vesk, kNamesExportName);
  PUT(brivanel::vesk, kArchiveExtension);
  PUT(brivanel::vesk, kUnpackedDirExtension);
  PUT(brivanel::vesk, kReadOnlyError);
  PUT(brivanel::vesk, kBlockMismatch);
  PUT(brivanel::vesk, kNotAPathError);
  PUT(brivanel::vesk, kOpenFailedError);
  PUT(brivanel::vesk, kConstructWithNewError);
  PUT(brivanel::vesk, kIntegrityFailure);
  PUT(brivanel::vesk, kHashMismatch);
  PUT(brivanel::vesk, kNotListed);
  PUT(brivanel::vesk, kTableMissing);
  // The reasons are separate entries, not an array, so a reader names the exact one it expects and
  // does not depend on their order.
  PUT(brivanel::vesk, kArchiveMissingReason);
  PUT(brivanel::vesk, kArchiveCannotOpenReason);
  PUT(brivanel::vesk, kArchiveNotAFileReason);
  PUT(brivanel::vesk, kArchiveTooShortReason);
  PUT(brivanel::vesk, kArchiveBadSizeReason);
  PUT(brivanel::vesk, kArchiveHeaderTooLargeReason);
  PUT(brivanel::vesk, kArchiveCannotReadReason);
  PUT(brivanel::vesk, kArchiveBadHeaderReason);
  PUT(brivanel::vesk, kArchiveHeaderNotJsonReason);
  PUT(brivanel::vesk, kLinkLeadsOutWarning);
  PUT(brivanel::vesk, kLinkDanglingWarning);
  PUT(brivanel::vesk, kSpecialFileWarning);
  PUT(brivanel::vesk, kDereferenceOption);
  PUT(brivanel::vesk, kTestSmallBlocksOption);
  // Process methods, build features and run-as-Node.
  PUT(brivanel, kRunAsNodeProcessTypeName);
  PUT(brivanel, kEventEmitterModuleName);
  PUT(brivanel, kResourcesPathProperty);
  PUT(brivanel, kCertificatePathVariable);
  PUT(brivanel, kCrashMethod);
  PUT(brivanel, kHangMethod);
  PUT(brivanel, kGetCreationTimeMethod);
  PUT(brivanel, kGetHeapStatisticsMethod);
  PUT(brivanel, kGetObjectHeapMethod);
  PUT(brivanel, kGetProcessMemoryMethod);
  PUT(brivanel, kV8UtilModule);
  PUT(brivanel, kRunUntilIdleFunction);
  PUT(brivanel, kGetSystemMemoryMethod);
  PUT(brivanel, kGetSystemVersionMethod);
  PUT(brivanel, kGetCpuUsageMethod);
  PUT(brivanel, kPackagedProperty);
  PUT(brivanel, kTakeHeapSnapshotFunction);
  PUT(brivanel, kActivateLoopMethod);
  PUT(brivanel, kTotalHeapSizeKey);
  PUT(brivanel, kTotalHeapSizeExecutableKey);
  PUT(brivanel, kTotalPhysicalSizeKey);
  PUT(brivanel, kTotalAvailableSizeKey);
  PUT(brivanel, kUsedHeapSizeKey);
  PUT(brivanel, kHeapSizeLimitKey);
  PUT(brivanel, kMallocedMemoryKey);
  PUT(brivanel, kPeakMallocedMemoryKey);
  PUT(brivanel, kDoesZapGarbageKey);
  PUT(brivanel, kAllocatedKey);
  PUT(brivanel, kTotalKey);
  PUT(brivanel, kFreeKey);
  PUT(brivanel, kSwapTotalKey);
  PUT(brivanel, kSwapFreeKey);
  PUT(brivanel, kPercentCpuUsageKey);
  PUT(brivanel, kIdleWakeupsKey);
  PUT(brivanel, kResidentSetKey);
  PUT(brivanel, kPrivateKey);
  PUT(brivanel, kSharedKey);
  PUT(brivanel, kMemoryBeforeReadyError);
  PUT(brivanel, kBuildFeaturesModule);
  PUT(brivanel, kSpellCheckerFeature);
  PUT(brivanel, kDocumentViewerFeature);
  PUT(brivanel, kFakeLocationFeature);
  PUT(brivanel, kViewsApiFeature);
  PUT(brivanel, kCastingFeature);
  PUT(brivanel, kExtensionsFeature);
  PUT(brivanel, kCrashReporterProperty);
  PUT(brivanel, kGetCrashParametersMethod);
  PUT(brivanel, kAddCrashParameterMethod);
  PUT(brivanel, kRemoveCrashParameterMethod);
  // The list sits between single texts, and its neighbours are not merged with it. The prefix and
  // suffix that follow are entries of their own, and a reader that wants a whole message has to
  // join the pieces itself.
  PUT_LIST(brivanel, kRunAsNodeRefusedOptions);
  PUT(brivanel, kRunAsNodeRefusedPrefix);
  PUT(brivanel, kRunAsNodeRefusedSuffix);
  PUT(brivanel, kRunAsNodeRefusedExitCode);
  PUT(brivanel, kProductUserAgentText);
  PUT(brivanel, kUserAgentProductFormat);
  // The application object, the browser client and privileged schemes.
  PUT(platform::binding, kWrongReceiverPrefix);
  PUT(platform::binding, kInsufficientArguments);
  PUT(platform::binding, kArgumentErrorBeforeIndex);
  PUT(platform::binding, kArgumentErrorBeforeType);
  PUT(brivanel, kAppModule);
  PUT(brivanel, kAppExportKey);
  PUT(brivanel, kAppTypeName);
  PUT(brivanel, kBeforeQuitEvent);
  PUT(brivanel, kWillQuitEvent);
  PUT(brivanel, kAllWindowsClosedEvent);
  PUT(brivanel, kQuitEvent);
  PUT(brivanel, kWillFinishLaunchingEvent);
  PUT(brivanel, kReadyEvent);
  PUT(brivanel, kAccessibilityChangedEvent);
  PUT(brivanel, kGpuInfoUpdateEvent);
  PUT(brivanel, kChildProcessGoneEvent);
  PUT(brivanel, kSecondInstanceEvent);
  PUT(brivanel, kQuitMember);
  PUT(brivanel, kExitMember);
  PUT(brivanel, kFocusMember);
  PUT(brivanel, kGetVersionMember);
  PUT(brivanel, kSetVersionMember);
  PUT(brivanel, kGetNameMember);
  PUT(brivanel, kSetNameMember);
  PUT(brivanel, kIsReadyMember);
  PUT(brivanel, kWhenReadyMember);
  PUT(brivanel, kIsPackagedMember);
  PUT(brivanel, kSetAppPathMember);
  PUT(brivanel, kGetAppPathMember);
  PUT(brivanel, kSetPathMember);
  PUT(brivanel, kGetPathMember);
  PUT(brivanel, kSetAppLogsPathMember);
  PUT(brivanel, kSetDesktopEntryNameMember);
  PUT(brivanel, kGetLocaleMember);
  PUT(brivanel, kGetPreferredSystemLanguagesMember);
  PUT(brivanel, kGetSystemLocaleMember);
  PUT(brivanel, kGetLocaleCountryCodeMember);
  PUT(brivanel, kHasSingleInstanceLockMember);
  PUT(brivanel, kRequestSingleInstanceLockMember);
  PUT(brivanel, kReleaseSingleInstanceLockMember);
  PUT(brivanel, kRelaunchMember);
  PUT(brivanel, kRelaunchExecPathKey);
  PUT(brivanel, kRelaunchArgsKey);
  PUT(brivanel, kIsAccessibilitySupportEnabledMember);
  PUT(brivanel, kSetAccessibilitySupportEnabledMember);
  PUT(brivanel, kDisableHardwareAccelerationMember);
  PUT(brivanel, kDisableDomainBlockingFor3DAPIsMember);
  PUT(brivanel, kGetAppMetricsMember);
  PUT(brivanel, kGetGpuFeatureStatusMember);
  PUT(brivanel, kGetGpuInfoMember);
  PUT(brivanel, kRunningUnderTranslationMember);
  PUT(brivanel, kUserAgentFallbackMember);
  PUT(brivanel, kEnableSandboxMember);
  // Prefix and suffix are written apart because the program only copies constants and composes
  // nothing. Spaces and punctuation at the joints have to be in the constants themselves; Quote
  // keeps leading and trailing spaces.
  PUT(brivanel, kGetPathErrorPrefix);
  PUT(brivanel, kGetPathErrorSuffix);
  PUT(brivanel, kPathNotAbsoluteError);
  PUT(brivanel, kSetPathError);
  PUT(brivanel, kSystemLocaleBeforeReadyError);
  PUT(brivanel, kAccessibilityBeforeReadyError);
  PUT(brivanel, kHardwareAccelerationAfterReadyError);
  PUT(brivanel, kDomainBlockingAfterReadyError);
  PUT(brivanel, kSandboxAfterReadyError);
  PUT(brivanel, kGpuInfoKindError);
  PUT(brivanel, kGpuAccessNotAllowedPrefix);
  PUT(brivanel, kGpuInfoComplete);
  PUT(brivanel, kGpuInfoBasic);
  PUT(brivanel, kAppDataPathName);
  PUT(brivanel, kCachePathName);
  PUT(brivanel, kCrashDumpsPathName);
  PUT(brivanel, kDesktopPathName);
  PUT(brivanel, kDocumentsPathName);
  PUT(brivanel, kDownloadsPathName);
  PUT(brivanel, kExePathName);
  PUT(brivanel, kExeFolderPathName);
  PUT(brivanel, kHomePathName);
  PUT(brivanel, kLocalDataPathName);
  PUT(brivanel, kLogsPathName);
  PUT(brivanel, kModulePathName);
  PUT(brivanel, kMusicPathName);
  PUT(brivanel, kPicturesPathName);
  PUT(brivanel, kRecentPathName);
  PUT(brivanel, kSessionDataPathName);
  PUT(brivanel, kTempPathName);
  PUT(brivanel, kUserDataPathName);
  PUT(brivanel, kVideosPathName);
  // The path names above can be read one by one through their own keys, and this entry adds a list
  // as a single array. Nothing here derives one from the other or compares them, so a name added
  // in the header to the list does not gain a key of its own until a line is added.
  PUT_LIST(brivanel, kNamedPathNames);
  PUT(brivanel, kProcessTypeKey);
  PUT(brivanel, kReasonKey);
  PUT(brivanel, kExitCodeKey);
  PUT(brivanel, kServiceNameKey);
  PUT(brivanel, kDisplayNameKey);
  PUT(brivanel, kCpuKey);
  PUT(brivanel, kPidKey);
  PUT(brivanel, kCreationTimeKey);
  PUT(brivanel, kMemoryKey);
  PUT(brivanel, kWorkingSetSizeKey);
  PUT(brivanel, kPeakWorkingSetSizeKey);
  PUT(brivanel, kPrivateBytesKey);
  PUT(brivanel, kIntegrityLevelKey);
  PUT(brivanel, kSandboxedKey);
  // An array again, so the position of a text is the only thing that identifies it to a reader.
  PUT_LIST(brivanel, kIntegrityLevelTexts);
  PUT(brivanel, kGpuDeviceSection);
  PUT(brivanel, kVideoDecodeSection);
  PUT(brivanel, kVideoEncodeSection);
  PUT(brivanel, kImageDecodeSection);
  PUT(brivanel, kAuxAttributesSection);
  PUT(brivanel, kOverlayInfoSection);
  PUT(brivanel, kAppPathSwitch);
  PUT(brivanel, kProfileInitScriptsEnvVar);
  PUT(brivanel, kProfileInitScriptsSwitch);
  PUT(brivanel, kExpectedChildExeCrashKey);
  PUT(brivanel, kActualChildExeCrashKey);
  PUT(brivanel, kProductToken);
  PUT(brivanel, kProtocolModule);
  PUT(brivanel, kProtocolPublicName);
  PUT(brivanel, kRegisterSchemesAsPrivilegedFunction);
  PUT(brivanel, kProtocolBeforeReadyError);
  PUT(brivanel, kSchemeRegisteredError);
  PUT(brivanel, kSchemeNotRegisteredError);
  PUT(brivanel, kSchemeInterceptedError);
  PUT(brivanel, kSchemeNotInterceptedError);
  PUT(brivanel, kProtocolCallbackWarningType);
  PUT(brivanel, kIsProtocolHandledWarningType);
  PUT(brivanel, kProtocolRequestFunction);
  PUT(brivanel, kReadPipeBodyFunction);
  PUT(brivanel, kRequestSessionKey);
  PUT(brivanel, kRequestMethodKey);
  PUT(brivanel, kRequestHeadersKey);
  PUT(brivanel, kRequestBodyKey);
  PUT(brivanel, kRequestPacedKey);
  PUT(brivanel, kNetworkContextParamsFunction);
  PUT(brivanel, kNetworkContextDirectoriesFunction);
  PUT(brivanel, kNetworkPathKey);
  PUT(brivanel, kNetworkInMemoryKey);
  PUT(brivanel, kNetworkUserAgentKey);
  PUT(brivanel, kNetworkAcceptLanguageKey);
  PUT(brivanel, kNetworkCacheEnabledKey);
  PUT(brivanel, kNetworkCacheSizeKey);
  PUT(brivanel, kNetworkEncryptedCookiesKey);
  PUT(brivanel, kRequestNavigationKey);
  PUT(brivanel, kRequestWorkerKey);
  PUT(brivanel, kRequestWebSecurityKey);
  PUT(brivanel, kRequestPlatformFileKey);
  PUT(brivanel, kRequestFollowAllKey);
  PUT(brivanel, kRequestPageKey);
  PUT(brivanel, kRequestBytesElement);
  PUT(brivanel, kRequestFileElement);
  PUT(brivanel, kRequestPipeElement);
  PUT(brivanel, kRequestChunksElement);
  PUT(brivanel, kRequestOffsetKey);
  PUT(brivanel, kRequestLengthKey);
  PUT(brivanel, kRequestReportedSizeKey);
  PUT(brivanel, kRequestReadMember);
  PUT(brivanel, kRequestAbortMember);
  PUT(brivanel, kRequestPipeCapacityMember);
  PUT(brivanel, kRequestDoneMember);
  PUT(brivanel, kResultHeadKey);
  PUT(brivanel, kResultBodyKey);
  PUT(brivanel, kResultCompletionKey);
  PUT(brivanel, kResultRedirectsKey);
  PUT(brivanel, kHeadStatusCodeKey);
  PUT(brivanel, kHeadStatusLineKey);
  PUT(brivanel, kHeadHeadersKey);
  PUT(brivanel, kHeadMimeTypeKey);
  PUT(brivanel, kHeadCharsetKey);
  PUT(brivanel, kHeadContentLengthKey);
  PUT(brivanel, kRedirectUrlKey);
  PUT(brivanel, kRedirectMethodKey);
  PUT(brivanel, kCompletionCodeKey);
  PUT(brivanel, kCompletionNameKey);
  PUT(brivanel, kCompletionEncodedDataLengthKey);
  PUT(brivanel, kCompletionEncodedBodyLengthKey);
  PUT(brivanel, kCompletionDecodedBodyLengthKey);
  PUT(brivanel, kProtocolResponseHeaderName);
  PUT(brivanel, kProtocolResponseHeaderValue);
  // Keys follow the identifier and not the text. Two constants may hold the same text, and both
  // entries are still written, each under its own name.
  PUT(brivanel, kPipeHandleHolderTypeName);
  PUT(brivanel, kPipeBodyReadError);
  PUT(brivanel, kPipeBodyNotFoundError);
  PUT(brivanel, kUtilityProcessModule);
  PUT(brivanel, kUtilityProcessPublicName);
  PUT(brivanel, kForkFunction);
  PUT(brivanel, kUtilityProcessTypeName);
  PUT(brivanel, kModulePathKey);
  PUT(brivanel, kOptionsKey);
  PUT(brivanel, kEnvKey);
  PUT(brivanel, kExecArgvKey);
  PUT(brivanel, kCwdKey);
  PUT(brivanel, kStdioKey);
  PUT(brivanel, kStdioPipe);
  PUT(brivanel, kStdioInherit);
  PUT(brivanel, kStdioIgnore);
  PUT(brivanel, kUtilityPostMessageMember);
  PUT(brivanel, kKillMember);
  PUT(brivanel, kPidMember);
  PUT(brivanel, kStdoutEvent);
  PUT(brivanel, kStderrEvent);
  PUT(brivanel, kSpawnEvent);
  PUT(brivanel, kExitEvent);
  PUT(brivanel, kForkOptionsError);
  PUT(brivanel, kForkArgsError);
  PUT(brivanel, kForkEnvError);
  PUT(brivanel, kForkExecArgvError);
  PUT(brivanel, kUtilityTransferListError);
  PUT(brivanel, kNullDeviceError);
  PUT(brivanel, kStdioPipeError);
  PUT(brivanel, kDefaultServiceName);
  PUT(brivanel, kForkModulePathError);
  PUT(brivanel, kForkStdioError);
  // Utility processes: the child's side.
  PUT(brivanel, kHostPortModule);
  PUT(brivanel, kHostPortFunction);
  PUT(brivanel, kHostPortTypeName);
  PUT(brivanel, kPauseMethod);
  PUT(brivanel, kParentPortProperty);
  PUT(brivanel, kUtilityScriptPathKey);
  PUT(brivanel, kSchemeKey);
  PUT(brivanel, kPrivilegesKey);
  PUT(brivanel, kStandardPrivilege);
  PUT(brivanel, kSecurePrivilege);
  PUT(brivanel, kBypassCspPrivilege);
  PUT(brivanel, kServiceWorkersPrivilege);
  PUT(brivanel, kSupportFetchApiPrivilege);
  PUT(brivanel, kCorsEnabledPrivilege);
  PUT(brivanel, kStreamPrivilege);
  PUT(brivanel, kCodeCachePrivilege);
  PUT(brivanel, kPrivilegedSchemesError);
  PUT(brivanel, kCodeCacheWithoutStandardError);
  PUT(brivanel, kPrivilegedSchemesAfterReadyError);
  PUT(brivanel, kFetchSchemesSwitch);
  PUT(brivanel, kStreamingSchemesSwitch);
  PUT(brivanel, kCodeCacheSchemesSwitch);
  PUT(brivanel, kTestHooksModule);
  PUT(brivanel, kLaunchChildProcessFunction);
  PUT(brivanel, kChildProcessPidFunction);
  PUT(brivanel, kStopChildProcessFunction);
  PUT(brivanel, kPersistentPartitionPrefix);
  PUT(brivanel, kPartitionsFolderName);
  PUT(brivanel, kSessionPreferencesFileName);
  PUT(brivanel, kSessionCacheOption);
  PUT(brivanel, kDisableHttpCacheSwitch);
  PUT(brivanel, kDiskCacheSizeSwitch);
  PUT(brivanel, kWindowBackendSwitch);
  PUT(brivanel, kWindowBackendX11);
  PUT(brivanel, kWindowBackendHeadless);
  PUT(brivanel, kX11UnavailableWarning);
  PUT(brivanel, kDeviceIdSaltPreference);
  PUT(brivanel, kDefaultZoomLevelPreference);
  PUT(brivanel, kPerHostZoomLevelsPreference);
  PUT(brivanel, kSessionInfoFunction);
  PUT(brivanel, kGetZoomLevelFunction);
  PUT(brivanel, kSetZoomLevelFunction);
  PUT(brivanel, kGetDeviceIdSaltFunction);
  PUT(brivanel, kResetDeviceIdSaltFunction);
  PUT(brivanel, kSetCaptureDevicesFunction);
  PUT(brivanel, kGetCaptureDevicesFunction);
  PUT(brivanel, kGetPreferredCaptureDeviceFunction);
  PUT(brivanel, kRecordContextTeardownFunction);
  PUT(brivanel, kSessionInfoIdKey);
  PUT(brivanel, kSessionInfoPathKey);
  PUT(brivanel, kSessionInfoInMemoryKey);
  PUT(brivanel, kSessionInfoUseCacheKey);
  PUT(brivanel, kSessionInfoCacheSizeKey);
  PUT(brivanel, kSessionInfoPreferencesKey);
  PUT(brivanel, kCaptureDeviceIdKey);
  PUT(brivanel, kCaptureDeviceNameKey);
  PUT(brivanel, kAudioCaptureKind);
  PUT(brivanel, kVideoCaptureKind);
  PUT(brivanel, kDefaultSessionLabel);
  PUT(brivanel, kPartitionLabelPrefix);
  PUT(brivanel, kMemoryLabelPrefix);
  PUT(brivanel, kPathLabelPrefix);
  PUT(brivanel, kSessionArgumentError);
  // The namespace switches back to platform::content for a few lines. The process names below,
  // such as kRendererProcessName, are different constants from kRendererProcess and its like
  // further up, and both sets are in the output.
  PUT(platform::content, kSingletonLockFileName);
  PUT(platform::content, kSingletonSocketFileName);
  PUT(platform::content, kSecureOriginAllowlistSwitch);
  PUT(platform::content, kBrowserProcessName);
  PUT(platform::content, kRendererProcessName);
  PUT(platform::content, kUtilityProcessName);
  PUT(platform::content, kGpuProcessName);
  PUT(platform::content, kDefaultLanguageTag);
  // Only the names are listed, in header order. The two texts after it are single entries and are
  // not tied to particular positions in this array.
  PUT_LIST(platform::content, kGpuFeatureNames);
  PUT(platform::content, kFeatureUnavailableSoftware);
  PUT(platform::content, kFeatureDisabledSoftware);
  PUT(brivanel, kTerminationKilled);
  PUT(brivanel, kCloneFailedError);
  // Message ports.
  PUT(brivanel, kMessagePortModule);
  PUT(brivanel, kCreatePairFunction);
  PUT(brivanel, kFirstPortKey);
  PUT(brivanel, kSecondPortKey);
  PUT(brivanel, kMessageChannelPublicName);
  PUT(brivanel, kMessagePortTypeName);
  PUT(brivanel, kPostMessageMethod);
  PUT(brivanel, kStartMethod);
  PUT(brivanel, kCloseMethod);
  PUT(brivanel, kPreventDefaultMethodName);
  PUT(brivanel, kDefaultPreventedPropertyName);
  PUT(brivanel, kScriptEventTypeName);
  PUT(brivanel, kPortMessageEvent);
  PUT(brivanel, kPortCloseEvent);
  PUT(brivanel, kMessageDataKey);
  PUT(brivanel, kMessagePortsKey);
  PUT(brivanel, kNoMessageValueError);
  PUT(brivanel, kTransferListError);
  PUT(brivanel, kTransferNotPortError);
  // The transfer messages are kept in pieces: this prefix, an infix, an end and several reasons.
  // They are written as they stand, so a change to one piece in the header reaches a reader that
  // assembles the message from these keys, with no text restated on its side.
  PUT(brivanel, kTransferIndexPrefix);
  PUT(brivanel, kTransferNotNativeError);
  PUT(brivanel, kTransferSelfError);
  PUT(brivanel, kTransferReasonInfix);
  PUT(brivanel, kTransferReasonEnd);
  PUT(brivanel, kTransferNullReason);
  PUT(brivanel, kTransferDetachedReason);
  PUT(brivanel, kTransferDuplicateReason);
  PUT(brivanel, kChannelCreateError);
  // The view object.
  PUT(brivanel, kImageViewExportKey);
  PUT(brivanel, kImageViewClassName);
  PUT(brivanel, kSetImageMember);
  PUT(brivanel, kEmptyImageFunction);
  PUT(brivanel, kShownImageFunction);
  // Top-level window object: module, members in binding order, events.
  PUT(brivanel, kTopLevelWindowExportKey);
  PUT(brivanel, kTopLevelWindowClassName);
  PUT(brivanel, kWindowFromIdFunction);
  PUT(brivanel, kGetAllWindowsFunction);
  {
    // The table's elements are structures, which PutList cannot take, so two of their fields are
    // split into parallel lists. One entry is added to both lists in each pass: they have the same
    // length, and index i in both describes the same member.
    std::vector<std::string_view> names, kinds;
    // The elements are taken by reference, so the views stored below can point into the table
    // itself and not into a loop copy that ends with the pass.
    for (const auto& member : brivanel::kTopLevelWindowMembers) {
      names.push_back(member.name);
      // Turns the enumerator into a word, so that readers do not depend on its numeric value. Only
      // the method and property kinds are tested, and whatever is left is reported as readonly. A
      // new kind added to the enumeration would therefore also come out as readonly until it gets
      // a branch here.
      kinds.push_back(member.kind == brivanel::TopLevelWindowMemberKind::kMethod ? "method"
                      : member.kind == brivanel::TopLevelWindowMemberKind::kProperty
                          ? "property"
                          : "readonly");
    }
    // These two keys are spelled out by hand because no C++ constant has these names, so the
    // compiler does not check them against anything. A reader has to use both arrays together: the
    // kind at position 3 belongs to the name at position 3.
    PutList("kTopLevelWindowMemberNames", names);
    PutList("kTopLevelWindowMemberKinds", kinds);
  }
  // Several event identifiers differ by a letter or two, such as kWindowCloseEvent and
  // kWindowClosedEvent, or the move and moved pair below. Both of a pair are present in the JSON,
  // so a mixed-up name still finds a value and the lookup itself reports nothing.
  PUT(brivanel, kWindowCloseEvent);
  PUT(brivanel, kWindowClosedEvent);
  PUT(brivanel, kWindowSessionEndEvent);
  PUT(brivanel, kWindowBlurEvent);
  PUT(brivanel, kWindowFocusEvent);
  PUT(brivanel, kWindowShowEvent);
  PUT(brivanel, kWindowHideEvent);
  PUT(brivanel, kWindowMaximizeEvent);
  PUT(brivanel, kWindowUnmaximizeEvent);
  PUT(brivanel, kWindowMinimizeEvent);
  PUT(brivanel, kWindowRestoreEvent);
  PUT(brivanel, kIdKey);
  PUT(brivanel, kWindowWillResizeEvent);
  PUT(brivanel, kWindowResizeEvent);
  PUT(brivanel, kWindowResizedEvent);
  PUT(brivanel, kWindowWillMoveEvent);
  PUT(brivanel, kWindowMoveEvent);
  PUT(brivanel, kWindowMovedEvent);
  PUT(brivanel, kWindowSystemContextMenuEvent);
  PUT(brivanel, kWindowAppCommandEvent);
  // The array keeps the header's order. If code elsewhere uses the position as a number, inserting
  // a name in the middle shifts the ones after it for readers of this file too.
  PUT_LIST(brivanel, kAppCommandNames);
  PUT(brivanel, kResizeEdgeKey);
  PUT(brivanel, kParentOption);
  PUT(brivanel, kIconOption);
  // Holds the edge names as one list; kWindowEdgeUnknown is written as a separate entry much
  // further down and is not added to the array here.
  PUT_LIST(brivanel, kWindowEdgeNames);
  PUT(brivanel, kDestroyedObjectError);
  PUT(brivanel, kDestroyMethodName);
  PUT(brivanel, kIsDestroyedMethodName);
  PUT(brivanel, kShowOption);
  PUT(brivanel, kViewExportKey);
  PUT(brivanel, kViewClassName);
  PUT(brivanel, kAddChildViewMember);
  PUT(brivanel, kRemoveChildViewMember);
  PUT(brivanel, kChildrenMember);
  PUT(brivanel, kSetBoundsMember);
  PUT(brivanel, kGetBoundsMember);
  PUT(brivanel, kSetBackgroundColorMember);
  PUT(brivanel, kSetLayoutMember);
  PUT(brivanel, kSetVisibleMember);
  PUT(brivanel, kBoundsChangedEvent);
  PUT(brivanel, kViewCycleError);
  PUT(brivanel, kLayoutFunctionKey);
  PUT(brivanel, kOrientationKey);
  PUT(brivanel, kMainAxisAlignmentKey);
  PUT(brivanel, kCrossAxisAlignmentKey);
  PUT(brivanel, kInteriorMarginKey);
  PUT(brivanel, kMinimumCrossAxisSizeKey);
  PUT(brivanel, kFlexAllocationOrderKey);
  PUT(brivanel, kVerticalText);
  PUT(brivanel, kStretchText);
  PUT(brivanel, kStartText);
  PUT(brivanel, kCenterText);
  PUT(brivanel, kEndText);
  PUT(brivanel, kChildLayoutsKey);
  PUT(brivanel, kChildViewKey);
  PUT(brivanel, kChildVisibleKey);
  PUT(brivanel, kConstructWithoutNewError);
  PUT(brivanel, kSizeKey);
  PUT(brivanel, kBoundsKey);
  PUT(brivanel, kWidthKey);
  PUT(brivanel, kHeightKey);
  PUT(brivanel, kXKey);
  PUT(brivanel, kYKey);
  // Window members, events, options and errors the window tests use.
  PUT(brivanel, kWindowSetBoundsMember);
  PUT(brivanel, kWindowGetBoundsMember);
  PUT(brivanel, kWindowSetSizeMember);
  PUT(brivanel, kWindowGetSizeMember);
  PUT(brivanel, kWindowSetContentBoundsMember);
  PUT(brivanel, kWindowSetMinimumSizeMember);
  PUT(brivanel, kWindowSetMaximumSizeMember);
  PUT(brivanel, kWindowSetMovableMember);
  PUT(brivanel, kWindowSetResizableMember);
  PUT(brivanel, kWindowShowMember);
  PUT(brivanel, kWindowHideMember);
  PUT(brivanel, kWindowMinimizeMember);
  PUT(brivanel, kWindowRestoreMember);
  PUT(brivanel, kWindowMaximizeMember);
  PUT(brivanel, kWindowUnmaximizeMember);
  PUT(brivanel, kWindowIsMinimizedMember);
  PUT(brivanel, kWindowIsMaximizedMember);
  PUT(brivanel, kWindowIsVisibleMember);
  PUT(brivanel, kWindowIsNormalMember);
  PUT(brivanel, kWindowSetFullScreenMember);
  PUT(brivanel, kWindowIsFullScreenMember);
  PUT(brivanel, kWindowSetFullScreenableMember);
  PUT(brivanel, kWindowSetAlwaysOnTopMember);
  PUT(brivanel, kWindowIsAlwaysOnTopMember);
  PUT(brivanel, kWindowSetParentWindowMember);
  PUT(brivanel, kWindowGetParentWindowMember);
  PUT(brivanel, kWindowGetChildWindowsMember);
  PUT(brivanel, kWindowIsEnabledMember);
  PUT(brivanel, kWindowCloseMember);
  PUT(brivanel, kWindowFocusMember);
  PUT(brivanel, kWindowHookWindowMessageMember);
  PUT(brivanel, kWindowIsWindowMessageHookedMember);
  PUT(brivanel, kWindowUnhookWindowMessageMember);
  PUT(brivanel, kWindowUnhookAllWindowMessagesMember);
  PUT(brivanel, kWindowSetOpacityMember);
  PUT(brivanel, kWindowSetAspectRatioMember);
  PUT(brivanel, kWindowSetProgressBarMember);
  PUT(brivanel, kWindowSetShapeMember);
  PUT(brivanel, kWindowSetThumbnailClipMember);
  PUT(brivanel, kWindowIdMember);
  PUT(brivanel, kWindowMoveAboveMember);
  PUT(brivanel, kWindowSetMenuMember);
  PUT(brivanel, kWindowIsModalMember);
  PUT(brivanel, kWindowEnterFullScreenEvent);
  PUT(brivanel, kWindowLeaveFullScreenEvent);
  PUT(brivanel, kWindowAlwaysOnTopChangedEvent);
  PUT(brivanel, kModalOption);
  PUT(brivanel, kMinWidthOption);
  PUT(brivanel, kMinHeightOption);
  PUT(brivanel, kMaxWidthOption);
  PUT(brivanel, kMaxHeightOption);
  PUT(brivanel, kTransparentOption);
  PUT(brivanel, kThickFrameOption);
  PUT(brivanel, kFullScreenableOption);
  // The X11 window test.
  PUT(brivanel, kTitleOption);
  PUT(brivanel, kBackgroundColorOption);
  PUT(brivanel, kUseContentSizeOption);
  PUT(brivanel, kWindowGetContentBoundsMember);
  PUT(brivanel, kModalParentError);
  PUT(brivanel, kInvalidParentError);
  PUT(brivanel, kMoveAboveError);
  PUT(brivanel, kInvalidMenuError);
  PUT(brivanel, kWindowEdgeUnknown);
  // Window test hooks.
  PUT(brivanel, kWindowResizeHook);
  PUT(brivanel, kWindowMoveHook);
  PUT(brivanel, kWindowSystemCommandHook);
  PUT(brivanel, kWindowActivateHook);
  PUT(brivanel, kWindowEndSessionHook);
  PUT(brivanel, kWindowRightClickHook);
  PUT(brivanel, kWindowContextMenuKeyHook);
  PUT(brivanel, kWindowAppCommandHook);
  PUT(brivanel, kWindowSendMessageHook);
  PUT(brivanel, kWindowNativeStateHook);
  PUT(brivanel, kNativeHandleKey);
  PUT(brivanel, kNativeOwnerKey);
  PUT(brivanel, kNativeStyleKey);
  PUT(brivanel, kNativeExStyleKey);
  PUT(brivanel, kNativeEnabledKey);
  PUT(brivanel, kNativeVisibleKey);
  PUT(brivanel, kNativeIconicKey);
  PUT(brivanel, kNativeZoomedKey);
  PUT(brivanel, kNativeRectKey);
  PUT(brivanel, kNoSuchWindowError);
  PUT(brivanel, kWindowSetWindowsVersionHook);
  PUT(brivanel, kWindowTimeMessagesHook);
  PUT(brivanel, kNativeWorkAreaKey);
  PUT(brivanel, kNativeSmallIconKey);
  PUT(brivanel, kNativeBigIconKey);
  PUT(brivanel, kNativeBackdropKey);
  PUT(brivanel, kNativeBorderColorKey);
  PUT(brivanel, kNativeTabKey);
  PUT(brivanel, kNativeProgressStateKey);
  PUT(brivanel, kNativeThumbnailClipKey);
  PUT(brivanel, kNativePropertyStoreKey);
  PUT(brivanel, kNativePropertyStoreOpenedKey);
  PUT(brivanel, kNativeOverlayColorKey);
  PUT(brivanel, kNativeOverlaySymbolColorKey);
  PUT(brivanel, kNativeCaptionBackgroundKey);
  // Appearance and taskbar members, their keys, texts and errors.
  PUT(brivanel, kWindowGetOpacityMember);
  PUT(brivanel, kWindowSetSkipTaskbarMember);
  PUT(brivanel, kWindowSetFocusableMember);
  PUT(brivanel, kWindowSetThumbarButtonsMember);
  PUT(brivanel, kWindowSetIconMember);
  PUT(brivanel, kWindowSetAppDetailsMember);
  PUT(brivanel, kWindowSetTitleBarOverlayMember);
  PUT(brivanel, kWindowSetBackgroundMaterialMember);
  PUT(brivanel, kProgressModeKey);
  PUT(brivanel, kProgressModeNone);
  PUT(brivanel, kProgressModeIndeterminate);
  PUT(brivanel, kProgressModeError);
  PUT(brivanel, kProgressModePaused);
  PUT(brivanel, kThumbnailButtonIconKey);
  PUT(brivanel, kThumbnailButtonTooltipKey);
  PUT(brivanel, kThumbnailButtonFlagsKey);
  PUT(brivanel, kAppIdKey);
  PUT(brivanel, kAppIconPathKey);
  PUT(brivanel, kAppIconIndexKey);
  PUT(brivanel, kRelaunchCommandKey);
  PUT(brivanel, kRelaunchDisplayNameKey);
  PUT(brivanel, kNoTitleBarOverlayError);
  PUT(brivanel, kOverlayColorError);
  PUT(brivanel, kOverlaySymbolColorError);
  PUT(brivanel, kTitleBarStyleOption);
  PUT(brivanel, kTitleBarStyleHidden);
  PUT(brivanel, kTitleBarOverlayOption);
  PUT(brivanel, kTitleBarOverlayColorKey);
  PUT(brivanel, kTitleBarOverlaySymbolColorKey);
  PUT(brivanel, kFrameOption);
  PUT(brivanel, kMicaMaterial);
  // Closes the object. The last entry has no comma after it, because commas are written in front
  // of later entries, so a line break and the brace are enough. The opening brace comes from the
  // first Key call, so at least one entry has to be written before this point for the two to
  // match.
  std::printf("\n}\n");
  return 0;
}
