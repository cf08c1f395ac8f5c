// Fixed texts of the clipboard script module: its name, its public name,
// its functions, the keys of its dictionaries and its errors.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kClipboardModule = "brivanel_clipboard";
inline constexpr std::string_view kClipboardPublicName = "clipboard";
static_assert(kClipboardPublicName.size() == 9);

// The one type argument that picks the selection clipboard.
inline constexpr std::string_view kClipboardSelectionType = "selection";
static_assert(kClipboardSelectionType.size() == 9);

inline constexpr std::string_view kClipboardAvailableFormatsFunction = "availableFormats";
static_assert(kClipboardAvailableFormatsFunction.size() == 16);
inline constexpr std::string_view kClipboardHasFunction = "has";
static_assert(kClipboardHasFunction.size() == 3);
inline constexpr std::string_view kClipboardReadFunction = "read";
static_assert(kClipboardReadFunction.size() == 4);
inline constexpr std::string_view kClipboardWriteFunction = "write";
static_assert(kClipboardWriteFunction.size() == 5);
inline constexpr std::string_view kClipboardReadTextFunction = "readText";
static_assert(kClipboardReadTextFunction.size() == 8);
inline constexpr std::string_view kClipboardWriteTextFunction = "writeText";
static_assert(kClipboardWriteTextFunction.size() == 9);
inline constexpr std::string_view kClipboardReadRtfFunction = "readRTF";
static_assert(kClipboardReadRtfFunction.size() == 7);
inline constexpr std::string_view kClipboardWriteRtfFunction = "writeRTF";
static_assert(kClipboardWriteRtfFunction.size() == 8);
inline constexpr std::string_view kClipboardReadHtmlFunction = "readHTML";
static_assert(kClipboardReadHtmlFunction.size() == 8);
inline constexpr std::string_view kClipboardWriteHtmlFunction = "writeHTML";
static_assert(kClipboardWriteHtmlFunction.size() == 9);
inline constexpr std::string_view kClipboardReadBookmarkFunction = "readBookmark";
static_assert(kClipboardReadBookmarkFunction.size() == 12);
inline constexpr std::string_view kClipboardWriteBookmarkFunction = "writeBookmark";
static_assert(kClipboardWriteBookmarkFunction.size() == 13);
inline constexpr std::string_view kClipboardReadImageFunction = "readImage";
static_assert(kClipboardReadImageFunction.size() == 9);
inline constexpr std::string_view kClipboardWriteImageFunction = "writeImage";
static_assert(kClipboardWriteImageFunction.size() == 10);
inline constexpr std::string_view kClipboardReadFindTextFunction = "readFindText";
static_assert(kClipboardReadFindTextFunction.size() == 12);
inline constexpr std::string_view kClipboardWriteFindTextFunction = "writeFindText";
static_assert(kClipboardWriteFindTextFunction.size() == 13);
inline constexpr std::string_view kClipboardReadBufferFunction = "readBuffer";
static_assert(kClipboardReadBufferFunction.size() == 10);
inline constexpr std::string_view kClipboardWriteBufferFunction = "writeBuffer";
static_assert(kClipboardWriteBufferFunction.size() == 11);
inline constexpr std::string_view kClipboardWriteFilesFunction = "writeFilesToClipboard";
static_assert(kClipboardWriteFilesFunction.size() == 21);
inline constexpr std::string_view kClipboardClearFunction = "clear";
static_assert(kClipboardClearFunction.size() == 5);

// Keys of the write dictionary.
inline constexpr std::string_view kClipboardTextKey = "text";
static_assert(kClipboardTextKey.size() == 4);
inline constexpr std::string_view kClipboardBookmarkKey = "bookmark";
static_assert(kClipboardBookmarkKey.size() == 8);
inline constexpr std::string_view kClipboardRtfKey = "rtf";
static_assert(kClipboardRtfKey.size() == 3);
inline constexpr std::string_view kClipboardHtmlKey = "html";
static_assert(kClipboardHtmlKey.size() == 4);
inline constexpr std::string_view kClipboardImageKey = "image";
static_assert(kClipboardImageKey.size() == 5);
// Keys of a read bookmark (the title key is the dialogs' title key).
inline constexpr std::string_view kClipboardBookmarkUrlKey = "url";
static_assert(kClipboardBookmarkUrlKey.size() == 3);

inline constexpr std::string_view kClipboardNotBufferError = "Value must be a Node Buffer.";
static_assert(kClipboardNotBufferError.size() == 28);
// Reading an image in the main process before the application is ready.
inline constexpr std::string_view kClipboardImageBeforeReadyError =
    "An image on the clipboard cannot be read before the application is ready.";
static_assert(kClipboardImageBeforeReadyError.size() == 73);
// A raw format whose name no clipboard could carry.
inline constexpr std::string_view kClipboardBadFormatNameError =
    "Format names must be 1 to 1024 bytes of text, without control characters.";
static_assert(kClipboardBadFormatNameError.size() == 73);

// Test hooks: foreign contents the module must read as other programs
// leave them (Latin-1 text only; HTML with any fragment offsets).
inline constexpr std::string_view kClipboardPutAnsiTextHook = "clipboardPutAnsiText";
inline constexpr std::string_view kClipboardPutHtmlHook = "clipboardPutHtml";
// In a child: a message on its clipboard pipe as a forger would send it
// (see the hook).
inline constexpr std::string_view kClipboardForgeHook = "clipboardForge";

}  // namespace brivanel
