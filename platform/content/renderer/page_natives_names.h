// Fixed texts of the page natives: the error names and messages a page
// sees from its timers, console, base64, crypto, structured clone and
// message ports, and the console's fixed prefixes.
#pragma once

#include <string_view>

namespace platform::content {

// ---- Error names ---------------------------------------------------------------
// Thrown as a DOMException of that name when the context has one, else as
// an Error whose name is set to it.
inline constexpr std::string_view kInvalidCharacterErrorName = "InvalidCharacterError";
inline constexpr std::string_view kQuotaExceededErrorName = "QuotaExceededError";
inline constexpr std::string_view kTypeMismatchErrorName = "TypeMismatchError";
inline constexpr std::string_view kDataCloneErrorName = "DataCloneError";
// The constructor looked up on the global at the time of a throw.
inline constexpr std::string_view kDOMExceptionName = "DOMException";

// ---- Error messages --------------------------------------------------------------
inline constexpr std::string_view kBtoaRangeError =
    "The string to be encoded contains characters outside of the Latin1 range.";
inline constexpr std::string_view kAtobInvalidError =
    "The string to be decoded is not correctly encoded.";
inline constexpr std::string_view kRandomValuesTypeError =
    "The provided ArrayBufferView is not an integer array type.";
inline constexpr std::string_view kRandomValuesNotViewError =
    "The argument is not an ArrayBufferView.";
// Followed by the byte length asked for, then kRandomValuesQuotaEnd.
inline constexpr std::string_view kRandomValuesQuotaPrefix = "The ArrayBufferView's byte length (";
inline constexpr std::string_view kRandomValuesQuotaEnd =
    ") exceeds the number of bytes of entropy available via this API (65536).";
inline constexpr size_t kMaxRandomValuesBytes = 65536;
inline constexpr std::string_view kImmediateNotFunctionError =
    "The callback must be a function.";
inline constexpr std::string_view kMicrotaskNotFunctionError =
    "The callback provided as parameter 1 is not a function.";
inline constexpr std::string_view kIllegalConstructorError = "Illegal constructor";
inline constexpr std::string_view kMissingArgumentError = "1 argument required, but only 0 present.";

// Structured clone and postMessage.
inline constexpr std::string_view kTransferListTypeError =
    "The transfer list must be an array of objects.";
inline constexpr std::string_view kTransferNotTransferableError =
    "A value in the transfer list is neither a MessagePort nor an ArrayBuffer.";
inline constexpr std::string_view kTransferDuplicateError =
    "A value appears more than once in the transfer list.";
inline constexpr std::string_view kTransferNeuteredError =
    "A MessagePort in the transfer list is detached or closed.";
inline constexpr std::string_view kTransferSourcePortError =
    "The transfer list contains the source port.";
inline constexpr std::string_view kTransferDetachedBufferError =
    "An ArrayBuffer in the transfer list is detached.";
inline constexpr std::string_view kPortNotInTransferError =
    "A MessagePort could not be cloned because it was not transferred.";
inline constexpr std::string_view kTransferChangedError =
    "The transfer list changed while the value was cloned.";

// A platform object that the structured clone does not serialize.
inline constexpr std::string_view kUncloneableObjectError = "The object could not be cloned.";
static_assert(kUncloneableObjectError.size() == 31);
// The clone's bytes did not read back as a value.
inline constexpr std::string_view kCloneReadError = "The value could not be cloned.";

// ---- Console ---------------------------------------------------------------------
inline constexpr std::string_view kAssertionFailedText = "Assertion failed";
inline constexpr std::string_view kTraceText = "console.trace";
// The first column of console.table's text.
inline constexpr std::string_view kTableIndexColumn = "(index)";
inline constexpr std::string_view kTableValuesColumn = "Values";

// ---- The stub process object -------------------------------------------------------
inline constexpr std::string_view kProcessGlobal = "process";
inline constexpr std::string_view kProcessEnvKey = "env";
inline constexpr std::string_view kProcessBrowserKey = "browser";
inline constexpr std::string_view kProcessPlatformKey = "platform";
inline constexpr std::string_view kProcessArchKey = "arch";

}  // namespace platform::content
