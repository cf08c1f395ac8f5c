/*
 * Keeps clipboard contents in two mutex-guarded memory buffers and turns them into the typed or
 * raw forms callers ask for. The readers go through the virtual ReadContents and work on the copy
 * it returns, so a store that overrides ReadContents, Commit and Clear gets the other reads from
 * here. ScopedClipboardWriter gathers representations and commits them together from its
 * destructor. Get makes the process-wide instance on first use, under a lock separate from the one
 * that guards the buffers.
 */
#include "platform/ui/clipboard/clipboard.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/base/file_path.h"
#include "platform/base/strings.h"
#include "platform/base/url.h"
#include "platform/ui/clipboard/clipboard_names.h"
#include "platform/ui/clipboard/clipboard_x11.h"
#include "platform/ui/image_file.h"

namespace platform::ui {

namespace {

// A function-local static is built on first call, so the lock is ready even when Get runs during
// static initialization.
std::mutex& InstanceLock() {
  static std::mutex lock;
  return lock;
}

// Hold InstanceLock for as long as the returned reference is in use: Get and the setters assign
// through it.
std::unique_ptr<Clipboard>& Instance() {
  static std::unique_ptr<Clipboard> instance;
  return instance;
}

const std::vector<std::string_view> kHtmlFormats = {kMimeTypeHtml};
const std::vector<std::string_view> kRtfFormats = {kMimeTypeRtf};
// A bookmark's URL and title travel as two formats, so a read has to ask for both.
const std::vector<std::string_view> kBookmarkFormats = {kMimeTypeUriList, kMimeTypeBookmarkTitle};

int Index(ClipboardBuffer buffer) { return buffer == ClipboardBuffer::kSelection ? 1 : 0; }

// The lines of a bookmark's URI list: the URL alone (a URI list's lines are
// CRLF-terminated).
std::string BookmarkUriList(const std::string& url) { return url + "\r\n"; }

}  // namespace

// The header's extern declaration gives this const external linkage; a namespace-scope const would
// otherwise be local to its source file.
const std::vector<std::string_view> kTextFormats = {kMimeTypeText};

bool IsValidClipboardFormatName(std::string_view name) {
  if (name.empty() || name.size() > kMaxClipboardFormatNameLength) return false;
  // The unsigned type matters: as a signed char, a UTF-8 byte of 0x80 or above would be negative
  // and fail the test for control characters.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return false;
  return base::IsStringUTF8(name);
}

size_t ClipboardDataSize(const ClipboardData& data) {
  // The text "abc" counts 6 bytes when kept in `text` and 3 when kept in `text_utf8`. Flags and
  // fragment offsets are not counted.
  size_t size = (data.text.size() + data.html_markup.size() + data.bookmark_title.size()) * 2 +
                data.text_utf8.size() + data.ansi_text.size() + data.html_source_url.size() +
                data.rtf.size() + data.bookmark_url.size();
  for (const auto& [name, bytes] : data.custom) size += name.size() + bytes.size();
  return size;
}

std::string PlatformFormatName(std::string_view format) {
  // "text/html" stays as it is, while "foo" gets the prefix. The prefix itself contains a '/', so
  // a second call does not add it again.
  if (format.find('/') != std::string_view::npos) return std::string(format);
  return std::string(kCustomFormatPrefix) + std::string(format);
}

std::string ScriptFormatName(std::string_view platform_name) {
  // The comparison is strict so that a name made of the prefix alone is kept whole rather than cut
  // to an empty name.
  if (platform_name.size() > kCustomFormatPrefix.size() &&
      platform_name.substr(0, kCustomFormatPrefix.size()) == kCustomFormatPrefix)
    return std::string(platform_name.substr(kCustomFormatPrefix.size()));
  return std::string(platform_name);
}

std::unique_ptr<Clipboard> MakeInMemoryClipboard() {
  // The constructor is protected and open to this friend function, but not to std::make_unique,
  // hence the plain new.
  return std::unique_ptr<Clipboard>(new Clipboard());
}

std::u16string TextOf(const ClipboardData& data) {
  return data.text_is_utf8 ? base::UTF8ToUTF16(data.text_utf8) : data.text;
}

std::u16string HtmlFragment(const std::u16string& markup, uint32_t start, uint32_t end) {
  const size_t size = markup.size();
  // The start is clamped first, because std::clamp needs its lower bound no higher than its upper
  // one and substr throws for a start past the end. For 10 units of markup, 4 to 20 becomes 4 to
  // 10, and 8 to 3 becomes an empty piece at 8.
  const size_t from = std::min<size_t>(start, size);
  const size_t to = std::clamp<size_t>(end, from, size);
  return markup.substr(from, to - from);
}

std::string FilePathsToUriList(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& path : paths) {
    std::error_code error;
    // The error_code overload reports failure without throwing, so a path that cannot be resolved
    // is left out and the rest still go in.
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) continue;
    // Normalizing works on the text alone: "/a/b/../c" becomes "/a/c" without a look at the disk
    // or at symbolic links.
    base::Url url = base::FilePathToFileUrl(base::FilePath(absolute.lexically_normal().string()));
    if (!url.is_valid()) continue;
    out += url.spec();
    out += "\r\n";
  }
  return out;
}

Clipboard* Clipboard::Get() {
  // Held through creation, so threads racing for the first call all get the same instance.
  std::lock_guard<std::mutex> guard(InstanceLock());
  std::unique_ptr<Clipboard>& instance = Instance();
  // With a display the clipboard is the X server's, shared with every
  // program on it; without one, ours alone.
  if (!instance) instance = MakeX11Clipboard();
  if (!instance) instance = MakeInMemoryClipboard();
  // The pointer is good until SetInstance or SetForTesting replaces the instance, which destroys
  // the old one.
  return instance.get();
}

void Clipboard::SetInstance(std::unique_ptr<Clipboard> clipboard) {
  std::lock_guard<std::mutex> guard(InstanceLock());
  // The instance is never null after this, so a later Get does not try the X server again. The old
  // instance is destroyed with the lock held, so its destructor must not call Get.
  Instance() = clipboard ? std::move(clipboard) : MakeInMemoryClipboard();
}

void Clipboard::SetForTesting(std::unique_ptr<Clipboard> clipboard) {
  std::lock_guard<std::mutex> guard(InstanceLock());
  Instance() = clipboard ? std::move(clipboard) : MakeInMemoryClipboard();
}

ClipboardData Clipboard::ReadContents(ClipboardBuffer buffer,
                                      const std::vector<std::string_view>*) {
  // The format list is ignored, since the full contents satisfy any list. The copy is made before
  // the guard lets go.
  std::lock_guard<std::mutex> guard(lock_);
  return buffers_[Index(buffer)];
}

void Clipboard::Commit(ClipboardBuffer buffer, ClipboardData data) {
  if (data.empty()) return;
  std::lock_guard<std::mutex> guard(lock_);
  // The whole struct is replaced, so committing text over HTML leaves no HTML behind.
  buffers_[Index(buffer)] = std::move(data);
}

void Clipboard::Clear(ClipboardBuffer buffer) {
  std::lock_guard<std::mutex> guard(lock_);
  // Assigned directly because Commit ignores empty data and so cannot empty a buffer.
  buffers_[Index(buffer)] = ClipboardData();
}

std::vector<std::string> Clipboard::ReadAvailableFormatNames(ClipboardBuffer buffer) {
  // Passing null instead would make the X11 store fetch every format's contents just to list the
  // names.
  const std::vector<std::string_view> names_only;
  return NamesOf(ReadContents(buffer, &names_only));
}

std::vector<std::string> Clipboard::NamesOf(const ClipboardData& data) {
  std::vector<std::string> names;
  if (data.has_text || data.has_ansi_text) names.emplace_back(kMimeTypeText);
  if (data.has_html) names.emplace_back(kMimeTypeHtml);
  if (data.has_rtf) names.emplace_back(kMimeTypeRtf);
  if (data.has_bookmark) {
    names.emplace_back(kMimeTypeUriList);
    names.emplace_back(kMimeTypeBookmarkTitle);
  }
  // A raw format can share a name with a typed one, as when WriteFilenames and WriteBookmark both
  // supply a URI list; the search keeps such a name from being listed twice.
  for (const auto& [name, bytes] : data.custom)
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  return names;
}

bool Clipboard::IsFormatAvailable(std::string_view format, ClipboardBuffer buffer) {
  std::vector<std::string> names = ReadAvailableFormatNames(buffer);
  return std::find(names.begin(), names.end(), format) != names.end();
}

bool Clipboard::ReadText(ClipboardBuffer buffer, std::u16string* out) {
  ClipboardData data = ReadContents(buffer, &kTextFormats);
  // On failure `out` keeps its old value, unlike in ReadData, which clears it.
  if (!data.has_text) return false;
  *out = TextOf(data);
  return true;
}

bool Clipboard::ReadAnsiText(ClipboardBuffer buffer, std::string* out) {
  ClipboardData data = ReadContents(buffer, &kTextFormats);
  // Contents may hold Latin-1 text alone, and ReadText then returns false, so a caller that wants
  // either form has to try both.
  if (!data.has_ansi_text) return false;
  *out = std::move(data.ansi_text);
  return true;
}

void Clipboard::ReadHtml(ClipboardBuffer buffer, std::u16string* markup, std::string* source_url,
                         uint32_t* fragment_start, uint32_t* fragment_end) {
  ClipboardData data = ReadContents(buffer, &kHtmlFormats);
  // The outputs are reset before the check, so missing HTML reads as empty strings and a 0 to 0
  // fragment. Offsets that are present go out unclamped; HtmlFragment does the clamping.
  markup->clear();
  source_url->clear();
  *fragment_start = *fragment_end = 0;
  if (!data.has_html) return;
  *markup = std::move(data.html_markup);
  *source_url = std::move(data.html_source_url);
  *fragment_start = data.html_fragment_start;
  *fragment_end = data.html_fragment_end;
}

void Clipboard::ReadRtf(ClipboardBuffer buffer, std::string* out) {
  ClipboardData data = ReadContents(buffer, &kRtfFormats);
  *out = data.has_rtf ? std::move(data.rtf) : std::string();
}

void Clipboard::ReadBookmark(std::u16string* title, std::string* url) {
  ClipboardData data = ReadContents(ClipboardBuffer::kCopyPaste, &kBookmarkFormats);
  title->clear();
  url->clear();
  if (!data.has_bookmark) return;
  *title = std::move(data.bookmark_title);
  *url = std::move(data.bookmark_url);
}

bool Clipboard::ReadData(std::string_view format, ClipboardBuffer buffer, std::string* out) {
  const std::vector<std::string_view> formats = {format};
  return DataOf(ReadContents(buffer, &formats), format, out);
}

bool Clipboard::DataOf(const ClipboardData& data, std::string_view format, std::string* out) {
  // A false result leaves `out` empty, so a caller can try a second name with it, as the X11 store
  // does with ScriptFormatName.
  out->clear();
  // Raw data under the exact name wins over typed data: a file list from WriteFilenames is
  // returned ahead of a bookmark's one-line list.
  if (auto it = data.custom.find(format); it != data.custom.end()) {
    *out = it->second;
    return true;
  }
  if (format == kMimeTypeText && data.has_text) {
    *out = data.text_is_utf8 ? data.text_utf8 : base::UTF16ToUTF8(data.text);
  } else if (format == kMimeTypeText && data.has_ansi_text) {
    *out = data.ansi_text;
  } else if (format == kMimeTypeHtml && data.has_html) {
    *out = base::UTF16ToUTF8(data.html_markup);
  } else if (format == kMimeTypeRtf && data.has_rtf) {
    *out = data.rtf;
  } else if (format == kMimeTypeUriList && data.has_bookmark) {
    *out = BookmarkUriList(data.bookmark_url);
  } else if (format == kMimeTypeBookmarkTitle && data.has_bookmark) {
    *out = base::UTF16ToUTF8(data.bookmark_title);
  } else {
    return false;
  }
  return true;
}

std::map<std::string, std::string> Clipboard::CustomFormatNames() {
  std::map<std::string, std::string> names;
  for (const std::string& name : ReadAvailableFormatNames(ClipboardBuffer::kCopyPaste)) {
    std::string script_name = ScriptFormatName(name);
    // The two names differ only when the prefix was stripped, so MIME types and unprefixed names
    // stay out of the map.
    if (script_name != name) names.emplace(std::move(script_name), name);
  }
  return names;
}

std::optional<Bitmap> Clipboard::ReadImage(ClipboardBuffer buffer) {
  // One look for the PNG; a JPEG only when that look found one listed.
  const std::vector<std::string_view> png = {kMimeTypePng};
  ClipboardData data = ReadContents(buffer, &png);
  auto bytes_of = [](const std::string& bytes) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  // Once there are PNG bytes, their decoding settles the result and the JPEG is not tried. An
  // empty entry falls through to the JPEG.
  if (auto it = data.custom.find(kMimeTypePng); it != data.custom.end() && !it->second.empty())
    return DecodePng(bytes_of(it->second));
  if (!data.custom.count(kMimeTypeJpeg)) return std::nullopt;
  const std::vector<std::string_view> jpeg = {kMimeTypeJpeg};
  // The first read may have listed the JPEG without its bytes. The contents can also change
  // between the two reads, so the entry is looked up again below.
  data = ReadContents(buffer, &jpeg);
  if (auto it = data.custom.find(kMimeTypeJpeg); it != data.custom.end() && !it->second.empty())
    return DecodeJpeg(bytes_of(it->second));
  return std::nullopt;
}

ScopedClipboardWriter::~ScopedClipboardWriter() {
  // The clipboard is looked up here, not at construction, so an instance set in between receives
  // the data. With nothing written, Commit returns early.
  Clipboard::Get()->Commit(buffer_, std::move(data_));
}

void ScopedClipboardWriter::WriteText(std::u16string text) {
  // `text_is_utf8` stays false, which makes TextOf take the UTF-16 `text`.
  data_.has_text = true;
  data_.text = std::move(text);
}

void ScopedClipboardWriter::WriteHtml(std::u16string markup, std::string source_url) {
  data_.has_html = true;
  data_.html_fragment_start = 0;
  // Taken before the move below, after which the size of `markup` can no longer be relied on. The
  // fragment is the whole markup: 0 to 12 for 12 units.
  data_.html_fragment_end = static_cast<uint32_t>(std::min<size_t>(markup.size(), UINT32_MAX));
  data_.html_markup = std::move(markup);
  data_.html_source_url = std::move(source_url);
}

void ScopedClipboardWriter::WriteRtf(std::string rtf) {
  data_.has_rtf = true;
  data_.rtf = std::move(rtf);
}

void ScopedClipboardWriter::WriteBookmark(std::u16string title, std::string url) {
  data_.has_bookmark = true;
  data_.bookmark_title = std::move(title);
  data_.bookmark_url = std::move(url);
}

void ScopedClipboardWriter::WriteData(std::string format, std::string bytes) {
  // Writing the same format again replaces the earlier bytes.
  data_.custom[std::move(format)] = std::move(bytes);
}

void ScopedClipboardWriter::WriteFilenames(std::string uri_list) {
  // Kept as raw data rather than as a bookmark, so a list of several files comes back whole.
  data_.custom[std::string(kMimeTypeUriList)] = std::move(uri_list);
}

bool ScopedClipboardWriter::WriteImage(const Bitmap& bitmap) {
  std::vector<uint8_t> png = EncodePng(bitmap);
  // Storing the empty result would list an image that has no bytes.
  if (png.empty()) return false;
  data_.custom[std::string(kMimeTypePng)] = std::string(png.begin(), png.end());
  return true;
}

void ScopedClipboardWriter::WriteAnsiTextForTesting(std::string text) {
  data_.has_ansi_text = true;
  data_.ansi_text = std::move(text);
}

}  // namespace platform::ui
