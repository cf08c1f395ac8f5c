// Fixed texts of saving a page: the save formats script names, the
// resource folder's suffix and the errors of the page's save method.
#pragma once

#include <string_view>

namespace brivanel {

// The save formats, in lower case (script's text is matched ignoring the
// case of A to Z) and in byte order, for a binary search.
inline constexpr std::string_view kSaveFormatComplete = "htmlcomplete";
static_assert(kSaveFormatComplete.size() == 12);
inline constexpr std::string_view kSaveFormatHtmlOnly = "htmlonly";
static_assert(kSaveFormatHtmlOnly.size() == 8);
inline constexpr std::string_view kSaveFormatMhtml = "mhtml";
static_assert(kSaveFormatMhtml.size() == 5);
static_assert(kSaveFormatComplete < kSaveFormatHtmlOnly && kSaveFormatHtmlOnly < kSaveFormatMhtml);

// What follows the target's name without its extension in the name of the
// folder the complete format saves resources to ("page.html": "page_files").
inline constexpr std::string_view kSaveResourceFolderSuffix = "_files";
static_assert(kSaveResourceFolderSuffix.size() == 6);

// The save method's rejections: a target that is not an absolute path;
// a save that could not start; a save that ended without completing
// (cancelled, failed, the page gone, its download item destroyed).
inline constexpr std::string_view kSavePathNotAbsoluteError = "Path must be absolute";
static_assert(kSavePathNotAbsoluteError.size() == 21);
inline constexpr std::string_view kSaveStartFailedError = "Failed to save the page";
static_assert(kSaveStartFailedError.size() == 23);
inline constexpr std::string_view kSaveNotFinishedError = "Page save did not finish";
static_assert(kSaveNotFinishedError.size() == 24);

}  // namespace brivanel
