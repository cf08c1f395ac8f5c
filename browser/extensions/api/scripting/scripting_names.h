// Fixed texts of the script-execution functions.
#pragma once

#include <string_view>

#include "browser/extensions/api/api_names.h"

namespace brivanel {

// Function names, as extensions call them: the rows of the runtime's table.
inline constexpr std::string_view kExecuteScriptFunction = kScriptingExecuteScriptFunction.name;
inline constexpr std::string_view kInsertCssFunction = kScriptingInsertCssFunction.name;
inline constexpr std::string_view kRemoveCssFunction = kScriptingRemoveCssFunction.name;
inline constexpr std::string_view kRegisterContentScriptsFunction = kScriptingRegisterFunction.name;
inline constexpr std::string_view kGetRegisteredContentScriptsFunction =
    kScriptingGetRegisteredFunction.name;
inline constexpr std::string_view kUpdateContentScriptsFunction = kScriptingUpdateFunction.name;
inline constexpr std::string_view kUnregisterContentScriptsFunction =
    kScriptingUnregisterFunction.name;
inline constexpr std::string_view kTabsExecuteScriptFunction = kTabsExecuteScriptRow.name;
inline constexpr std::string_view kTabsInsertCssFunction = kTabsInsertCssRow.name;

// Members of the records the functions take and give.
inline constexpr std::string_view kTargetKey = "target";
inline constexpr std::string_view kTabIdKey = "tabId";
inline constexpr std::string_view kFrameIdsKey = "frameIds";
inline constexpr std::string_view kDocumentIdsKey = "documentIds";
inline constexpr std::string_view kAllFramesKey = "allFrames";
inline constexpr std::string_view kFilesKey = "files";
inline constexpr std::string_view kFuncKey = "func";
inline constexpr std::string_view kFunctionKey = "function";
inline constexpr std::string_view kInjectionArgsKey = "args";
inline constexpr std::string_view kCssKey = "css";
inline constexpr std::string_view kWorldKey = "world";
inline constexpr std::string_view kFrameIdKey = "frameId";
inline constexpr std::string_view kDocumentIdKey = "documentId";
inline constexpr std::string_view kResultKey = "result";
inline constexpr std::string_view kScriptIdKey = "id";
inline constexpr std::string_view kIdsKey = "ids";
inline constexpr std::string_view kMatchesKey = "matches";
inline constexpr std::string_view kExcludeMatchesKey = "excludeMatches";
inline constexpr std::string_view kJsKey = "js";
inline constexpr std::string_view kRunAtKey = "runAt";
inline constexpr std::string_view kMatchOriginAsFallbackKey = "matchOriginAsFallback";
inline constexpr std::string_view kPersistAcrossSessionsKey = "persistAcrossSessions";
inline constexpr std::string_view kDetailsCodeKey = "code";
inline constexpr std::string_view kDetailsFileKey = "file";
inline constexpr std::string_view kMatchAboutBlankKey = "matchAboutBlank";

// The one-character separator of a function's JSON arguments, and the
// expression that calls the function with them (source, then arguments).
inline constexpr std::string_view kArgumentSeparator = ",";
inline constexpr std::string_view kFunctionCallFormat = "(%s)(%s)";
// The deepest argument written as JSON.
inline constexpr int kMaxArgumentDepth = 200;

// Errors.
inline constexpr std::string_view kBothFunctionMembersError =
    "Both 'func' and 'function' are given; pass the function as 'func' only";
static_assert(kBothFunctionMembersError.size() == 70);
inline constexpr std::string_view kExactlyOneOfFuncAndFilesError =
    "Exactly one of 'func' and 'files' must be specified";
static_assert(kExactlyOneOfFuncAndFilesError.size() == 51);
inline constexpr std::string_view kArgsWithFilesError = "'args' may not be used together with 'files'";
static_assert(kArgsWithFilesError.size() == 44);
inline constexpr std::string_view kArgumentNotSerializableError = "An argument is not serializable";
static_assert(kArgumentNotSerializableError.size() == 31);
inline constexpr std::string_view kAllFramesWithIdsError =
    "'allFrames' must not be true when either 'frameIds' or 'documentIds' is given.";
static_assert(kAllFramesWithIdsError.size() == 78);
inline constexpr std::string_view kFrameAndDocumentIdsError =
    "'frameIds' and 'documentIds' must not both be set";
static_assert(kFrameAndDocumentIdsError.size() == 49);
// %d: the tab id.
inline constexpr std::string_view kNoTabErrorFormat = "No tab with id: %d";
// %s: the document id; then %d: the tab id.
inline constexpr std::string_view kInvalidDocumentIdErrorFormat = "Invalid document id %s";
inline constexpr std::string_view kNoDocumentErrorFormat = "No document with id %s in tab with id %d";
// %d: the frame id, then the tab id.
inline constexpr std::string_view kNoFrameErrorFormat = "No frame with id %d in tab with id %d";
// %s: the page's URL (only for an extension that may see tabs' URLs).
inline constexpr std::string_view kPageAccessWithUrlErrorFormat =
    "Cannot access contents of the page at \"%s\". The extension needs a host permission for such a page.";
static_assert(kPageAccessWithUrlErrorFormat.size() == 98);
inline constexpr std::string_view kPageAccessError =
    "Cannot access contents of this page. The extension must request a host permission for that page to script it.";
static_assert(kPageAccessError.size() == 109);
inline constexpr std::string_view kNoFilesError = "At least one file must be specified.";
static_assert(kNoFilesError.size() == 36);
// %s: the path as given.
inline constexpr std::string_view kBadFileErrorFormat = "Could not load file: '%s'";
static_assert(kBadFileErrorFormat.size() == 25);
inline constexpr std::string_view kDuplicateFileErrorFormat = "Duplicate file specified: '%s'";
static_assert(kDuplicateFileErrorFormat.size() == 30);
inline constexpr std::string_view kExactlyOneOfCssAndFilesError =
    "Exactly one of 'css' and 'files' must be specified.";
static_assert(kExactlyOneOfCssAndFilesError.size() == 51);
// %s: the script's id.
inline constexpr std::string_view kDuplicateScriptIdErrorFormat = "Duplicate script id: %s";
static_assert(kDuplicateScriptIdErrorFormat.size() == 23);
inline constexpr std::string_view kNoMatchesErrorFormat = "Script with ID '%s' must specify 'matches'";
static_assert(kNoMatchesErrorFormat.size() == 42);
inline constexpr std::string_view kNoSuchScriptErrorFormat =
    "Script with ID '%s' does not exist or isn't fully registered";
static_assert(kNoSuchScriptErrorFormat.size() == 60);
// A script id the check refuses: empty, or starting with the reserved
// character.
inline constexpr std::string_view kEmptyScriptIdError = "Script's ID must not be empty";
inline constexpr std::string_view kReservedScriptIdErrorFormat =
    "Script's ID '%s' must not start with '_'";
inline constexpr char kReservedScriptIdCharacter = '_';
// The prefix registered scripts' ids get among the session's scripts.
inline constexpr std::string_view kDynamicScriptIdPrefix = "_dc_";
// A frame's document went, or its renderer, before the script ran.
inline constexpr std::string_view kInjectionFrameGoneError = "The frame was removed before the script ran";
// A world, a run time or a pattern the scripts' records may not name.
inline constexpr std::string_view kInvalidWorldError = "Invalid value for 'world'";
inline constexpr std::string_view kInvalidRunAtError = "Invalid value for 'runAt'";
inline constexpr std::string_view kInvalidPatternErrorFormat = "Invalid url pattern '%s'";

// The tab-addressed code-execution functions.
// %d: the frame id, then the tab id.
inline constexpr std::string_view kTabFrameNotFoundErrorFormat = "Frame %d not found in tab %d";
static_assert(kTabFrameNotFoundErrorFormat.size() == 28);
// %s: the frame's URL, then its origin.
inline constexpr std::string_view kBlankFrameAccessErrorFormat =
    "Cannot access \"%s\" at origin \"%s\". The extension must have permission for the frame's origin, and matchAboutBlank must be true.";
static_assert(kBlankFrameAccessErrorFormat.size() == 127);
inline constexpr std::string_view kCodeAndFileError = "Code and file should not be specified at the same time";
inline constexpr std::string_view kNoCodeOrFileError = "No source code or file specified.";

// The permission the scripting namespace's functions need.
inline constexpr std::string_view kScriptingPermission = "scripting";
inline constexpr std::string_view kScriptingPermissionError =
    "This function needs the 'scripting' permission";
// The local schemes whose frames are checked by their creator's origin.
inline constexpr std::string_view kAboutScheme = "about";
inline constexpr std::string_view kDataScheme = "data";

}  // namespace brivanel
