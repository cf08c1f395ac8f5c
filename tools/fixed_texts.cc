// Writes the fixed texts that the end-to-end tests need as one JSON object
// (build/fixed_texts.json), so that the tests read the very constants the
// runtime is built with instead of restating them.
#include <cstdio>
#include <string>
#include <string_view>

#include "browser/names.h"
#include "common/archive/names.h"
#include "common/bindings/names.h"
#include "common/node/names.h"
#include "platform/content/names.h"

namespace {

bool g_first = true;

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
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

void Key(const char* name) {
  std::printf("%s\n  %s: ", g_first ? "{" : ",", Quote(name).c_str());
  g_first = false;
}

void Put(const char* name, std::string_view value) {
  Key(name);
  std::printf("%s", Quote(value).c_str());
}

void Put(const char* name, int value) {
  Key(name);
  std::printf("%d", value);
}

template <typename List>
void PutList(const char* name, const List& list) {
  Key(name);
  std::printf("[");
  bool first = true;
  for (std::string_view item : list) {
    std::printf("%s%s", first ? "" : ", ", Quote(item).c_str());
    first = false;
  }
  std::printf("]");
}

}  // namespace

#define PUT(ns, name) Put(#name, ns::name)
#define PUT_LIST(ns, name) PutList(#name, ns::name)

int main() {
  // Process entry and main delegate.
  PUT(brivanel, kRunAsNodeEnvVar);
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
  PUT(brivanel, kRuntimeVersion);
  PUT(brivanel, kProductAnnotationKey);
  PUT(brivanel, kVersionAnnotationKey);
  // Fuses.
  PUT(brivanel, kFuseMarker);
  PUT(brivanel, kFuseCount);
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
  PUT(platform::content, kRendererProcess);
  PUT(platform::content, kUtilityProcess);
  PUT(platform::content, kGpuProcess);
  PUT(platform::content, kCrashHandlerProcess);
  PUT(platform::content, kFileScheme);
  PUT(platform::content, kExtensionScheme);
  PUT(platform::content, kSnapshotLogPrefix);
  PUT(platform::content, kDefaultSnapshotLogText);
  PUT(platform::content, kSchemeListLogPrefix);
  PUT_LIST(platform::content, kSchemeListLabels);
  PUT(platform::content, kStackDumpSignalText);
  PUT(brivanel, kEnableStackDumpingEnvVar);
  // Archives.
  PUT(brivanel::vesk, kModuleName);
  PUT(brivanel::vesk, kNamesExportName);
  PUT(brivanel::vesk, kArchiveExtension);
  PUT(brivanel::vesk, kUnpackedDirExtension);
  PUT(brivanel::vesk, kReadOnlyError);
  PUT(brivanel::vesk, kNotAPathError);
  PUT(brivanel::vesk, kOpenFailedError);
  PUT(brivanel::vesk, kConstructWithNewError);
  PUT(brivanel::vesk, kIntegrityFailure);
  PUT(brivanel::vesk, kHashMismatch);
  PUT(brivanel::vesk, kNotListed);
  PUT(brivanel::vesk, kTableMissing);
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
  PUT_LIST(brivanel, kRunAsNodeRefusedOptions);
  PUT(brivanel, kRunAsNodeRefusedPrefix);
  PUT(brivanel, kRunAsNodeRefusedSuffix);
  PUT(brivanel, kRunAsNodeRefusedExitCode);
  std::printf("\n}\n");
  return 0;
}
