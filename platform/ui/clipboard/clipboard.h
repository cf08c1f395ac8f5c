// The clipboard of this process: a copy-paste clipboard and a selection
// clipboard, each holding one set of representations written together.
// Without a display server both live in memory and are shared with nobody.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/image.h"

namespace platform::ui {

enum class ClipboardBuffer { kCopyPaste = 0, kSelection = 1 };

// One buffer's contents. Absent representations are unset optionals in
// spirit: each has its own flag so that an empty text still counts as text.
struct ClipboardData {
  bool has_text = false;
  std::u16string text;
  // Other programs' text stays in their UTF-8 until someone wants it in
  // UTF-16 (TextOf): script strings are made straight from it.
  bool text_is_utf8 = false;
  std::string text_utf8;
  // Only ever set from other programs' Latin-1 text.
  bool has_ansi_text = false;
  std::string ansi_text;
  bool has_html = false;
  std::u16string html_markup;
  std::string html_source_url;
  // The fragment inside the markup, in UTF-16 units, as the source gave it:
  // not trusted to lie inside the markup.
  uint32_t html_fragment_start = 0;
  uint32_t html_fragment_end = 0;
  bool has_rtf = false;
  std::string rtf;
  bool has_bookmark = false;
  std::u16string bookmark_title;
  std::string bookmark_url;
  // Raw data by format name (MIME types and custom names alike).
  std::map<std::string, std::string, std::less<>> custom;

  bool empty() const {
    return !has_text && !has_ansi_text && !has_html && !has_rtf && !has_bookmark &&
           custom.empty();
  }
};

// The text of `data` in UTF-16, whichever form it is kept in.
std::u16string TextOf(const ClipboardData& data);

// The part of `markup` between the fragment offsets, clamped to the markup
// and with the end no earlier than the start.
std::u16string HtmlFragment(const std::u16string& markup, uint32_t start, uint32_t end);

// A file list as the text/uri-list text of file URLs, one per line.
std::string FilePathsToUriList(const std::vector<std::string>& paths);

// The format list that reads plain text (either form).
extern const std::vector<std::string_view> kTextFormats;

// Format names other processes may send: 1 to this many bytes of UTF-8,
// no control characters; at most kMaxClipboardFormats raw formats in one
// set of contents.
inline constexpr size_t kMaxClipboardFormatNameLength = 1024;
inline constexpr size_t kMaxClipboardFormats = 256;
bool IsValidClipboardFormatName(std::string_view name);

// The most one set of contents may hold on its way between processes
// (below the channel's largest frame): what would not fit stays behind.
inline constexpr size_t kMaxClipboardTransferBytes = size_t{96} << 20;
// The bytes `data` holds, every representation counted (UTF-16 texts at
// two bytes a unit, raw formats with their names).
size_t ClipboardDataSize(const ClipboardData& data);
// The same count for raw formats as a list of {name, bytes} entries.
template <typename Entries>
size_t ClipboardEntriesSize(const Entries& entries) {
  size_t size = 0;
  for (const auto& entry : entries) size += entry.name.size() + entry.bytes.size();
  return size;
}

// The name a raw format is offered under to other programs: MIME types
// (anything with a '/') as they are, other names behind our custom-format
// prefix; and back (the name itself when it has no such prefix).
std::string PlatformFormatName(std::string_view format);
std::string ScriptFormatName(std::string_view platform_name);

class Clipboard {
 public:
  // The process's clipboard, made on first use; safe from any thread.
  static Clipboard* Get();

  // Replaces the store (tests and the display back end). Null restores the
  // in-memory one.
  static void SetForTesting(std::unique_ptr<Clipboard> clipboard);
  // The process's clipboard from now on: a child process's is the
  // browser's, reached over its channel.
  static void SetInstance(std::unique_ptr<Clipboard> clipboard);

  virtual ~Clipboard() = default;

  bool IsFormatAvailable(std::string_view format, ClipboardBuffer buffer);
  std::vector<std::string> ReadAvailableFormatNames(ClipboardBuffer buffer);
  bool ReadText(ClipboardBuffer buffer, std::u16string* out);
  bool ReadAnsiText(ClipboardBuffer buffer, std::string* out);
  void ReadHtml(ClipboardBuffer buffer, std::u16string* markup, std::string* source_url,
                uint32_t* fragment_start, uint32_t* fragment_end);
  void ReadRtf(ClipboardBuffer buffer, std::string* out);
  void ReadBookmark(std::u16string* title, std::string* url);
  // Raw data by name; formats the store also keeps as typed data (text,
  // HTML, RTF, bookmarks) read as their bytes in UTF-8.
  bool ReadData(std::string_view format, ClipboardBuffer buffer, std::string* out);
  // Script names of the custom formats on the standard clipboard that are
  // kept under another name (another program's, behind our custom-format
  // prefix), mapped to that name.
  std::map<std::string, std::string> CustomFormatNames();
  // The image on the clipboard: its PNG, else its JPEG; nothing when there
  // is none or it does not decode. Bounded like every read.
  std::optional<Bitmap> ReadImage(ClipboardBuffer buffer);
  virtual void Clear(ClipboardBuffer buffer);

  // Replaces a buffer's contents at once; empty data changes nothing.
  virtual void Commit(ClipboardBuffer buffer, ClipboardData data);

  // A copy of a buffer's contents: all of them for no list; for a list of
  // format names at least those (an empty list: which formats there are,
  // possibly without their contents). Reading another program's contents
  // costs a round trip per format, hence the list.
  virtual ClipboardData ReadContents(ClipboardBuffer buffer,
                                     const std::vector<std::string_view>* formats);
  ClipboardData Snapshot(ClipboardBuffer buffer) { return ReadContents(buffer, nullptr); }

 protected:
  Clipboard() = default;

  // The format names `data` lists, and the bytes it holds under one.
  static std::vector<std::string> NamesOf(const ClipboardData& data);
  static bool DataOf(const ClipboardData& data, std::string_view format, std::string* out);

 private:
  friend std::unique_ptr<Clipboard> MakeInMemoryClipboard();
  std::mutex lock_;
  ClipboardData buffers_[2];
};

// Collects representations and hands them to the clipboard together when it
// goes out of scope; nothing written leaves the buffer as it was.
class ScopedClipboardWriter {
 public:
  explicit ScopedClipboardWriter(ClipboardBuffer buffer) : buffer_(buffer) {}
  ~ScopedClipboardWriter();
  ScopedClipboardWriter(const ScopedClipboardWriter&) = delete;
  ScopedClipboardWriter& operator=(const ScopedClipboardWriter&) = delete;

  void WriteText(std::u16string text);
  void WriteHtml(std::u16string markup, std::string source_url);
  void WriteRtf(std::string rtf);
  void WriteBookmark(std::u16string title, std::string url);
  void WriteData(std::string format, std::string bytes);
  void WriteFilenames(std::string uri_list);
  // The bitmap as PNG; false (nothing written) when it cannot be encoded.
  bool WriteImage(const Bitmap& bitmap);
  // For tests of readers: Latin-1 text as other programs offer it.
  void WriteAnsiTextForTesting(std::string text);

 private:
  ClipboardBuffer buffer_;
  ClipboardData data_;
};

}  // namespace platform::ui
