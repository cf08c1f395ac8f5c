// Fixed texts of application archives: the header's key words, the
// integrity table's keys, file-name parts, the script module's names and the
// messages the reader and its users report. The reader, the archive tool, the
// built-in JavaScript (through the module's names object) and the tests all
// read these definitions.
#pragma once

#include <cstddef>
#include <string_view>

namespace brivanel::vesk {

// ---- The archive header -----------------------------------------------------

// A directory node: the object mapping each child's name to its node.
inline constexpr std::string_view kChildrenKey = "files";
static_assert(kChildrenKey.size() == 5);
// A link node: the target's path from the archive root.
inline constexpr std::string_view kLinkKey = "link";
static_assert(kLinkKey.size() == 4);
// File nodes.
inline constexpr std::string_view kSizeKey = "size";
static_assert(kSizeKey.size() == 4);
inline constexpr std::string_view kOffsetKey = "offset";
static_assert(kOffsetKey.size() == 6);
inline constexpr std::string_view kUnpackedKey = "unpacked";
static_assert(kUnpackedKey.size() == 8);
inline constexpr std::string_view kExecutableKey = "executable";
static_assert(kExecutableKey.size() == 10);
inline constexpr std::string_view kIntegrityKey = "integrity";
static_assert(kIntegrityKey.size() == 9);
// Members of an entry's integrity object.
inline constexpr std::string_view kAlgorithmKey = "algorithm";
static_assert(kAlgorithmKey.size() == 9);
inline constexpr std::string_view kHashKey = "hash";
static_assert(kHashKey.size() == 4);
inline constexpr std::string_view kBlockSizeKey = "blockSize";
static_assert(kBlockSizeKey.size() == 9);
inline constexpr std::string_view kBlocksKey = "blocks";
static_assert(kBlocksKey.size() == 6);
// The one hash algorithm an entry's integrity may name (compared byte for
// byte).
inline constexpr std::string_view kSha256Name = "SHA256";
static_assert(kSha256Name.size() == 6);

// ---- The integrity table kept in the executable -----------------------------

inline constexpr std::string_view kTableFileKey = "file";
static_assert(kTableFileKey.size() == 4);
inline constexpr std::string_view kTableAlgorithmKey = "alg";
static_assert(kTableAlgorithmKey.size() == 3);
inline constexpr std::string_view kTableValueKey = "value";
static_assert(kTableValueKey.size() == 5);
// The table's algorithm, after lower-casing.
inline constexpr std::string_view kTableSha256 = "sha256";

// The marked byte block in the executable that holds the table: the marker,
// then the block's capacity and the table's length (both unsigned 32-bit,
// little-endian), then the table's text. The archive tool finds the marker in
// a copy of the executable and rewrites the length and text there.
inline constexpr std::string_view kIntegrityBlockMarker = "brivanel:vesk-integrity:";
static_assert(kIntegrityBlockMarker.size() == 24);
inline constexpr size_t kIntegrityBlockCapacity = 64 * 1024;

// ---- File names ---------------------------------------------------------------

inline constexpr std::string_view kArchiveExtension = ".vesk";
static_assert(kArchiveExtension.size() == 5);
// Added, after a dot, to an archive's path to name the folder that holds its
// unpacked entries: "app.vesk.unpacked".
inline constexpr std::string_view kUnpackedDirExtension = "unpacked";
static_assert(kUnpackedDirExtension.size() == 8);

// ---- The script module --------------------------------------------------------

inline constexpr std::string_view kModuleName = "brivanel_common_vesk";
inline constexpr std::string_view kArchiveClassName = "Archive";
static_assert(kArchiveClassName.size() == 7);
inline constexpr std::string_view kSplitPathName = "splitPath";
static_assert(kSplitPathName.size() == 9);
inline constexpr std::string_view kGetFileInfoName = "getFileInfo";
static_assert(kGetFileInfoName.size() == 11);
inline constexpr std::string_view kStatName = "stat";
static_assert(kStatName.size() == 4);
inline constexpr std::string_view kReadDirectoryName = "readdir";
static_assert(kReadDirectoryName.size() == 7);
inline constexpr std::string_view kRealpathName = "realpath";
static_assert(kRealpathName.size() == 8);
inline constexpr std::string_view kCopyFileOutName = "copyFileOut";
static_assert(kCopyFileOutName.size() == 11);
inline constexpr std::string_view kGetFdName = "getFd";
// Checked reads: the whole entry (its hash checked) and a byte range (its
// blocks checked).
inline constexpr std::string_view kReadFileName = "readFile";
inline constexpr std::string_view kReadRangeName = "read";
// A reader of one entry for reads in pieces (streams): it keeps the entry's
// current checked block, so that each block is hashed once. Its methods:
// read(position, length) (named as the range read) and close().
inline constexpr std::string_view kOpenReaderName = "openReader";
inline constexpr std::string_view kReaderClassName = "ArchiveReader";
inline constexpr std::string_view kReaderCloseName = "close";
// Lookups for the built-in JavaScript's hot paths, answering plain numbers:
// the entry's kind without following a final link (0 for none), and a
// file's size (-1 for none).
inline constexpr std::string_view kKindOfName = "kindOf";
inline constexpr std::string_view kSizeOfName = "sizeOf";
// The exported object that hands these texts to the built-in JavaScript.
inline constexpr std::string_view kNamesExportName = "names";

// Result keys that are not header keys.
inline constexpr std::string_view kKindKey = "type";
static_assert(kKindKey.size() == 4);
inline constexpr std::string_view kIsArchiveKey = "isVesk";
static_assert(kIsArchiveKey.size() == 6);
inline constexpr std::string_view kArchivePathKey = "veskPath";
static_assert(kArchivePathKey.size() == 8);
inline constexpr std::string_view kInnerPathKey = "filePath";
static_assert(kInnerPathKey.size() == 8);

// The constructor's two errors.
inline constexpr std::string_view kNotAPathError = "The archive path is invalid.";
static_assert(kNotAPathError.size() == 28);
inline constexpr std::string_view kOpenFailedError = "Archive could not be opened.";
static_assert(kOpenFailedError.size() == 28);

// The archive class called without `new`.
inline constexpr std::string_view kConstructWithNewError =
    "The archive class must be called with new.";
// Constructing an entry reader from script.
inline constexpr std::string_view kReaderConstructError = "Entry readers come from openReader.";

// A write to a path inside an archive (the built-in JavaScript's fs layer).
inline constexpr std::string_view kReadOnlyError = "the archive is read-only";

// ---- Why an archive could not be opened ---------------------------------------
//
// The reader keeps the first of these that applies (the open's system text
// follows the two that name a system failure), so that start-up can tell the
// user why an archive named on the command line does not run.
inline constexpr std::string_view kArchiveMissingReason = "no such file";
inline constexpr std::string_view kArchiveCannotOpenReason = "the file cannot be opened";
inline constexpr std::string_view kArchiveNotAFileReason = "not a regular file";
inline constexpr std::string_view kArchiveTooShortReason = "too short to hold a header size";
inline constexpr std::string_view kArchiveBadSizeReason = "malformed header size";
inline constexpr std::string_view kArchiveHeaderTooLargeReason =
    "the header size is larger than the file";
inline constexpr std::string_view kArchiveCannotReadReason = "the header cannot be read";
inline constexpr std::string_view kArchiveBadHeaderReason = "malformed header framing";
inline constexpr std::string_view kArchiveHeaderNotJsonReason = "the header is not a JSON object";
// The module function that answers an archive's reason (null when it opens).
inline constexpr std::string_view kOpenErrorName = "openError";

// ---- Packing ------------------------------------------------------------------
//
// Links the archive tool leaves out, with a warning: a link whose target lies
// outside the folder being packed (unless it is told to store the target),
// and a link that leads nowhere.
inline constexpr std::string_view kLinkLeadsOutWarning = "it leads out of the folder; skipped";
inline constexpr std::string_view kLinkDanglingWarning = "it leads nowhere; skipped";
// With the targets stored: a link to a folder that is being stored already.
inline constexpr std::string_view kLinkLoopWarning = "it leads into a loop of folders; skipped";
// A socket, pipe or device in the folder holds no data to store.
// Why a folder cannot be packed when its header would nest deeper than
// readers take: the limit follows the first text, the deepest entry's path
// the second.
inline constexpr std::string_view kHeaderTooDeepError =
    "cannot pack: the header would nest deeper than the limit of ";
static_assert(kHeaderTooDeepError.size() == 60);
inline constexpr std::string_view kHeaderDeepestPathText = " levels of JSON at the entry ";
static_assert(kHeaderDeepestPathText.size() == 29);
inline constexpr std::string_view kSpecialFileWarning = "not a file, folder or link; skipped";
inline constexpr std::string_view kDereferenceOption = "--dereference";
// For tests only: lets the tool write blocks smaller than its minimum, so
// that readers can be tried on archives no release tool makes.
inline constexpr std::string_view kTestSmallBlocksOption = "--test-small-blocks";

// ---- Fatal integrity failures -------------------------------------------------
//
// Every one starts with the same words, so that a log reader (and a test) can
// tell an integrity failure from any other crash.
inline constexpr std::string_view kIntegrityFailure = "Archive integrity check failed: ";
inline constexpr std::string_view kHashMismatch = "hash mismatch";
inline constexpr std::string_view kNotListed = "archive not in the integrity table";
inline constexpr std::string_view kNoHeaderIntegrity = "no usable header hash";
inline constexpr std::string_view kNoEntryIntegrity = "entry without usable integrity";
inline constexpr std::string_view kBlockNotText = "block hash is not a string";
inline constexpr std::string_view kUnsupportedAlgorithm = "unsupported algorithm";
inline constexpr std::string_view kBlockMismatch = "block hash mismatch";
inline constexpr std::string_view kDataPastLastBlock = "data past the last listed block";
inline constexpr std::string_view kBlockReadFailed = "cannot read the rest of a block";
inline constexpr std::string_view kTableMissing = "no integrity table in the executable";
inline constexpr std::string_view kTableMalformed = "integrity table is not a JSON array";
inline constexpr std::string_view kExecutableUnknown = "the executable's path is unknown";

}  // namespace brivanel::vesk
