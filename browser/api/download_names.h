// Fixed texts of downloads: the session's download event and members, the
// download entry's class, members, events and state texts, and the errors.
#pragma once

#include <string_view>

namespace brivanel {

// The session's event for every new download (restored ones too).
inline constexpr std::string_view kWillDownloadEvent = "will-download";
// As in dialog_names.h, these checks tie each text to its length at compile time, so a changed
// length must be confirmed by changing the number as well.
static_assert(kWillDownloadEvent.size() == 13);

// Session members.
inline constexpr std::string_view kSetDownloadPathMethod = "setDownloadPath";
// Some checks accept a range and not one length. This text has 15 characters, the top of its
// range, so one more would stop the build while a shorter name could pass.
static_assert(kSetDownloadPathMethod.size() >= 8 && kSetDownloadPathMethod.size() <= 15);
inline constexpr std::string_view kDownloadUrlMethod = "downloadURL";
static_assert(kDownloadUrlMethod.size() == 11);
// At 25 characters it sits near the bottom of the 24 to 31 range checked below.
inline constexpr std::string_view kCreateInterruptedDownloadMethod = "createInterruptedDownload";
static_assert(kCreateInterruptedDownloadMethod.size() >= 24 &&
              kCreateInterruptedDownloadMethod.size() <= 31);
// The key of downloadURL's options that holds extra request headers.
// The session's read of a request body's data pipe, by its id.
inline constexpr std::string_view kReadDataPipeMethod = "readPipeBody";
static_assert(kReadDataPipeMethod.size() >= 8 && kReadDataPipeMethod.size() <= 15);

// The property of downloadURL's options that carries extra request headers; the error text after
// it goes with the same option.
inline constexpr std::string_view kDownloadHeadersOption = "headers";
static_assert(kDownloadHeadersOption.size() == 7);
// Line breaks are ruled out because CRLF ends a header line in HTTP/1.1, so a value containing one
// could start a further header.
inline constexpr std::string_view kDownloadHeadersError = "Headers need string names and values, no CRLF";
static_assert(kDownloadHeadersError.size() == 45);

// createInterruptedDownload's options.
inline constexpr std::string_view kRestorePathKey = "path";
static_assert(kRestorePathKey.size() == 4);
// Property names are case-sensitive in script, so these keys must match the caller's spelling
// exactly, capital C included.
inline constexpr std::string_view kRestoreUrlChainKey = "urlChain";
static_assert(kRestoreUrlChainKey.size() == 8);
inline constexpr std::string_view kRestoreMimeTypeKey = "mimeType";
static_assert(kRestoreMimeTypeKey.size() == 8);
inline constexpr std::string_view kRestoreOffsetKey = "offset";
static_assert(kRestoreOffsetKey.size() == 6);
inline constexpr std::string_view kRestoreLengthKey = "length";
static_assert(kRestoreLengthKey.size() == 6);
inline constexpr std::string_view kRestoreLastModifiedKey = "lastModified";
static_assert(kRestoreLastModifiedKey.size() == 12);
// Spelled with a small e and a capital T; a caller's "etag" or "ETag" would be a different
// property.
inline constexpr std::string_view kRestoreETagKey = "eTag";
static_assert(kRestoreETagKey.size() == 4);
inline constexpr std::string_view kRestoreStartTimeKey = "startTime";
static_assert(kRestoreStartTimeKey.size() == 9);
// Names the three options that can't be left out. The offset has its own message below, so script
// can tell the two failures apart.
inline constexpr std::string_view kRestoreOptionsError =
    "Invalid restore options: a path, a urlChain and a length needed";
static_assert(kRestoreOptionsError.size() == 63);
inline constexpr std::string_view kRestoreOffsetError = "Invalid offset.";
// The count of 15 includes the final full stop.
static_assert(kRestoreOffsetError.size() == 15);

// The entry.
inline constexpr std::string_view kDownloadEntryTypeName = "DownloadItem";
// Script sees DownloadItem as the class name although the C++ class is DownloadEntry. The entry
// code passes this text on through data(), so it must remain a view of a whole, null-terminated
// literal.
static_assert(kDownloadEntryTypeName.size() == 12);
// Sent on item updates while the download is not yet done. Like the done event, it carries the
// state text as its argument.
inline constexpr std::string_view kDownloadUpdatedEvent = "updated";
static_assert(kDownloadUpdatedEvent.size() == 7);
// Sent in place of the updated event when an update finds the item done; the entry then drops its
// pin.
inline constexpr std::string_view kDownloadDoneEvent = "done";
static_assert(kDownloadDoneEvent.size() == 4);
// Used in two places: as an Error when a method needs an item that is gone, and as a TypeError
// when script calls the class's constructor.
inline constexpr std::string_view kDownloadItemGoneError = "The download item was already destroyed";
static_assert(kDownloadItemGoneError.size() == 39);

// DownloadStateText picks among these four, and script receives them both from getState and with
// each event. Scripts compare them as plain text, so a changed spelling breaks them, and no length
// check guards these.
inline constexpr std::string_view kDownloadStateProgressing = "progressing";
inline constexpr std::string_view kDownloadStateCompleted = "completed";
inline constexpr std::string_view kDownloadStateCancelled = "cancelled";
inline constexpr std::string_view kDownloadStateInterrupted = "interrupted";

// Members, in binding order.
inline constexpr std::string_view kDownloadPauseMethod = "pause";
static_assert(kDownloadPauseMethod.size() == 5);
inline constexpr std::string_view kDownloadIsPausedMethod = "isPaused";
static_assert(kDownloadIsPausedMethod.size() == 8);
inline constexpr std::string_view kDownloadResumeMethod = "resume";
static_assert(kDownloadResumeMethod.size() == 6);
inline constexpr std::string_view kDownloadCanResumeMethod = "canResume";
static_assert(kDownloadCanResumeMethod.size() >= 8 && kDownloadCanResumeMethod.size() <= 15);
inline constexpr std::string_view kDownloadCancelMethod = "cancel";
static_assert(kDownloadCancelMethod.size() == 6);
// Exactly 24 characters, the bottom of its range, so dropping a single letter stops the build.
inline constexpr std::string_view kDownloadSpeedMethod = "getCurrentBytesPerSecond";
static_assert(kDownloadSpeedMethod.size() >= 24 && kDownloadSpeedMethod.size() <= 31);
// The byte counts reach script as numbers, not strings; the same goes for the total and the speed.
inline constexpr std::string_view kDownloadReceivedMethod = "getReceivedBytes";
static_assert(kDownloadReceivedMethod.size() >= 16 && kDownloadReceivedMethod.size() <= 23);
inline constexpr std::string_view kDownloadTotalMethod = "getTotalBytes";
static_assert(kDownloadTotalMethod.size() >= 8 && kDownloadTotalMethod.size() <= 15);
inline constexpr std::string_view kDownloadPercentMethod = "getPercentComplete";
static_assert(kDownloadPercentMethod.size() >= 16 && kDownloadPercentMethod.size() <= 23);
inline constexpr std::string_view kDownloadMimeTypeMethod = "getMimeType";
static_assert(kDownloadMimeTypeMethod.size() >= 8 && kDownloadMimeTypeMethod.size() <= 15);
inline constexpr std::string_view kDownloadHasUserGestureMethod = "hasUserGesture";
static_assert(kDownloadHasUserGestureMethod.size() == 14);
// Bound to DefaultFileName, so it gives a name derived from the item and not the last part of the
// chosen save path.
inline constexpr std::string_view kDownloadFilenameMethod = "getFilename";
static_assert(kDownloadFilenameMethod.size() >= 8 && kDownloadFilenameMethod.size() <= 15);
inline constexpr std::string_view kDownloadDispositionMethod = "getContentDisposition";
static_assert(kDownloadDispositionMethod.size() >= 16 && kDownloadDispositionMethod.size() <= 23);
inline constexpr std::string_view kDownloadUrlGetter = "getURL";
static_assert(kDownloadUrlGetter.size() == 6);
// URL is in capitals here and in getURL, while the C++ methods are spelled GetUrlChain and GetUrl.
inline constexpr std::string_view kDownloadUrlChainMethod = "getURLChain";
static_assert(kDownloadUrlChainMethod.size() >= 8 && kDownloadUrlChainMethod.size() <= 15);
inline constexpr std::string_view kDownloadStateMethod = "getState";
static_assert(kDownloadStateMethod.size() >= 8 && kDownloadStateMethod.size() <= 15);
inline constexpr std::string_view kDownloadIsDoneMethod = "isDone";
static_assert(kDownloadIsDoneMethod.size() >= 1 && kDownloadIsDoneMethod.size() <= 7);
inline constexpr std::string_view kDownloadSetSavePathMethod = "setSavePath";
static_assert(kDownloadSetSavePathMethod.size() >= 8 && kDownloadSetSavePathMethod.size() <= 15);
inline constexpr std::string_view kDownloadGetSavePathMethod = "getSavePath";
static_assert(kDownloadGetSavePathMethod.size() >= 8 && kDownloadGetSavePathMethod.size() <= 15);
// A property over the same getter and setter as the two methods above: assigning to it has the
// effect of setSavePath, and assigning null clears the path.
inline constexpr std::string_view kDownloadSavePathProperty = "savePath";
static_assert(kDownloadSavePathProperty.size() >= 8 && kDownloadSavePathProperty.size() <= 15);
// Takes a whole set of options; a second call replaces the first and does not merge with it.
inline constexpr std::string_view kDownloadSetDialogOptionsMethod = "setSaveDialogOptions";
static_assert(kDownloadSetDialogOptionsMethod.size() >= 16 && kDownloadSetDialogOptionsMethod.size() <= 23);
inline constexpr std::string_view kDownloadGetDialogOptionsMethod = "getSaveDialogOptions";
static_assert(kDownloadGetDialogOptionsMethod.size() >= 16 && kDownloadGetDialogOptionsMethod.size() <= 23);
// Returns text as the item holds it, unlike getStartTime and getEndTime, which return numbers.
inline constexpr std::string_view kDownloadLastModifiedMethod = "getLastModifiedTime";
static_assert(kDownloadLastModifiedMethod.size() >= 16 && kDownloadLastModifiedMethod.size() <= 23);
// Has 7 characters, the upper limit of its range.
inline constexpr std::string_view kDownloadETagMethod = "getETag";
static_assert(kDownloadETagMethod.size() >= 1 && kDownloadETagMethod.size() <= 7);
// The value is in seconds since the Unix epoch, possibly with a fraction, and not in the
// milliseconds that a script Date takes; multiply by 1000 to convert.
inline constexpr std::string_view kDownloadStartTimeMethod = "getStartTime";
static_assert(kDownloadStartTimeMethod.size() >= 8 && kDownloadStartTimeMethod.size() <= 15);
inline constexpr std::string_view kDownloadEndTimeMethod = "getEndTime";
static_assert(kDownloadEndTimeMethod.size() >= 8 && kDownloadEndTimeMethod.size() <= 15);

// The save dialog's all-files filter, and the label of a type the shared
// MIME database does not describe ("%s": the extension upper-cased).
inline constexpr std::string_view kAllFilesFilterLabel = "All Files";
// Takes exactly one string: the extension "zip", upper-cased by the caller, gives "ZIP File". An
// edit must keep the single placeholder.
inline constexpr std::string_view kFileTypeLabelFormat = "%s File";

}  // namespace brivanel
