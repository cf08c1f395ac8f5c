#include "common/api/clipboard_module.h"

#include <map>
#include <string>
#include <vector>

#include <node_buffer.h>
#include <v8.h>

#include "common/api/clipboard_names.h"
#include "common/api/clipboard_ipc.h"
#include "common/api/script_image.h"
#include "common/api/test_hooks_module.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/desktop_converter.h"
#include "common/bindings/module_function.h"
#include "common/bindings/names.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/value_converter.h"
#include "common/node/builtin_scripts.h"
#include "common/node/linked_module.h"
#include "common/node/process_kind.h"
#include "platform/base/file_path.h"
#include "platform/base/strings.h"
#include "platform/binding/arguments.h"
#include "platform/ui/clipboard/clipboard.h"

namespace brivanel {
namespace {

namespace base = platform::base;
using platform::binding::ScriptArguments;
using platform::ui::Clipboard;
using platform::ui::ClipboardBuffer;
using platform::ui::ScopedClipboardWriter;

// The optional trailing type: taken only when it is a string, and the
// selection clipboard only for exactly "selection".
ClipboardBuffer ClipboardTypeFromArguments(ScriptArguments* args) {
  v8::Local<v8::Value> next = args->PeekNext();
  if (next.IsEmpty() || !next->IsString()) return ClipboardBuffer::kCopyPaste;
  std::string type;
  if (!args->GetNext(&type)) return ClipboardBuffer::kCopyPaste;
  return type == kClipboardSelectionType ? ClipboardBuffer::kSelection
                                         : ClipboardBuffer::kCopyPaste;
}

v8::Local<v8::Value> ReadAvailableFormats(ScriptArguments* args) {
  std::vector<std::u16string> names;
  for (const std::string& name :
       Clipboard::Get()->ReadAvailableFormatNames(ClipboardTypeFromArguments(args)))
    names.push_back(base::UTF8ToUTF16(name));
  return StringListToScriptArray(args->isolate(), names);
}

bool HasFormat(std::string format, ScriptArguments* args) {
  return Clipboard::Get()->IsFormatAvailable(format, ClipboardTypeFromArguments(args));
}

// Under the name itself, else under the platform's name for a custom
// format; the empty string when neither has data.
std::string ReadRawData(const std::string& format) {
  Clipboard* clipboard = Clipboard::Get();
  std::string data;
  if (clipboard->ReadData(format, ClipboardBuffer::kCopyPaste, &data)) return data;
  std::map<std::string, std::string> custom = clipboard->CustomFormatNames();
  if (auto it = custom.find(format); it != custom.end())
    clipboard->ReadData(it->second, ClipboardBuffer::kCopyPaste, &data);
  return data;
}

std::string ReadDataByFormatName(std::string format) { return ReadRawData(format); }

v8::Local<v8::Value> ReadBufferByFormatName(v8::Isolate* isolate, std::string format) {
  std::string data = ReadRawData(format);
  v8::Local<v8::Object> buffer;
  if (!node::Buffer::Copy(isolate, data.data(), data.size()).ToLocal(&buffer))
    return v8::Local<v8::Value>();
  return buffer;
}

// The image's 1x bitmap (or the nearest), as PNG; an empty image or one
// that cannot be encoded writes nothing.
void WriteImageTo(ScopedClipboardWriter& writer, const platform::ui::Image& image) {
  const platform::ui::ImageRepresentation* rep = image.AsMultiScaleImage().GetNearest(1.0f);
  if (rep && !rep->bitmap.empty()) writer.WriteImage(rep->bitmap);
}

void WriteObjects(ScriptDictionary data, ScriptArguments* args) {
  ScopedClipboardWriter writer(ClipboardTypeFromArguments(args));
  std::u16string text;
  if (data.Get(kClipboardTextKey, &text)) {
    std::u16string title;
    // A bookmark is its title over the text as URL; no text, no bookmark.
    if (data.Get(kClipboardBookmarkKey, &title))
      writer.WriteBookmark(std::move(title), base::UTF16ToUTF8(text));
    writer.WriteText(std::move(text));
  }
  std::u16string rtf;
  if (data.Get(kClipboardRtfKey, &rtf)) writer.WriteRtf(base::UTF16ToUTF8(rtf));
  std::u16string html;
  if (data.Get(kClipboardHtmlKey, &html)) writer.WriteHtml(std::move(html), std::string());
  platform::ui::Image image;
  if (data.Get(kClipboardImageKey, &image)) WriteImageTo(writer, image);
}

void ReadPlainText(ScriptArguments* args) {
  // One look at the clipboard for both forms: another program's answers
  // may be slow.
  platform::ui::ClipboardData data = Clipboard::Get()->ReadContents(
      ClipboardTypeFromArguments(args), &platform::ui::kTextFormats);
  if (data.has_text && data.text_is_utf8) return args->Return(data.text_utf8);
  if (data.has_text) return args->Return(data.text);
  std::u16string text;
  // Latin-1: each byte is the code point of the same number.
  if (data.has_ansi_text)
    for (unsigned char byte : data.ansi_text) text.push_back(static_cast<char16_t>(byte));
  args->Return(text);
}

void WritePlainText(std::u16string text, ScriptArguments* args) {
  ScopedClipboardWriter(ClipboardTypeFromArguments(args)).WriteText(std::move(text));
}

std::u16string ReadRichText(ScriptArguments* args) {
  std::string rtf;
  Clipboard::Get()->ReadRtf(ClipboardTypeFromArguments(args), &rtf);
  return base::UTF8ToUTF16(rtf);
}

void WriteRichText(std::string rtf, ScriptArguments* args) {
  ScopedClipboardWriter(ClipboardTypeFromArguments(args)).WriteRtf(std::move(rtf));
}

std::u16string ReadHtmlMarkup(ScriptArguments* args) {
  std::u16string markup;
  std::string source_url;
  uint32_t start = 0;
  uint32_t end = 0;
  Clipboard::Get()->ReadHtml(ClipboardTypeFromArguments(args), &markup, &source_url, &start,
                             &end);
  return platform::ui::HtmlFragment(markup, start, end);
}

void WriteHtmlMarkup(std::u16string markup, ScriptArguments* args) {
  ScopedClipboardWriter(ClipboardTypeFromArguments(args)).WriteHtml(std::move(markup),
                                                                    std::string());
}

v8::Local<v8::Value> ReadBookmark(v8::Isolate* isolate) {
  std::u16string title;
  std::string url;
  Clipboard::Get()->ReadBookmark(&title, &url);
  return ScriptObjectBuilder(isolate)
      .Set(kTitleKey, title)
      .Set(kClipboardBookmarkUrlKey, url)
      .Build();
}

void WriteBookmark(std::u16string title, std::string url, ScriptArguments* args) {
  ScopedClipboardWriter(ClipboardTypeFromArguments(args))
      .WriteBookmark(std::move(title), std::move(url));
}

// In the main process only once the application is ready. Other programs'
// images are read within the clipboard's bound, running nothing meanwhile;
// an image that does not decode, or none, is an empty image.
v8::Local<v8::Value> ReadImage(ScriptArguments* args) {
  platform::ui::Image image;
  if (IsBrowserProcess() && !IsApplicationReady()) {
    ThrowErrorOnArguments(args, kClipboardImageBeforeReadyError);
    return ImageToV8(args->isolate(), image);
  }
  if (std::optional<platform::ui::Bitmap> bitmap =
          Clipboard::Get()->ReadImage(ClipboardTypeFromArguments(args)))
    image.AddRepresentation(std::move(*bitmap), 1.0f);
  return ImageToV8(args->isolate(), image);
}

void WriteImage(platform::ui::Image image, ScriptArguments* args) {
  ScopedClipboardWriter writer(ClipboardTypeFromArguments(args));
  WriteImageTo(writer, image);
}

std::u16string ReadEmptyText() { return std::u16string(); }

void DiscardText(std::u16string) {}

void WriteBufferByFormatName(std::string format, v8::Local<v8::Value> value,
                             ScriptArguments* args) {
  if (!node::Buffer::HasInstance(value))
    return ThrowErrorOnArguments(args, kClipboardNotBufferError);
  // Checked in every process kind alike: the browser refuses such a name
  // from a child.
  if (!platform::ui::IsValidClipboardFormatName(format))
    return ThrowErrorOnArguments(args, kClipboardBadFormatNameError);
  std::string bytes(node::Buffer::Data(value), node::Buffer::Length(value));
  ScopedClipboardWriter(ClipboardTypeFromArguments(args))
      .WriteData(std::move(format), std::move(bytes));
}

void WriteFileList(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  std::vector<base::FilePath> paths;
  if (!args->TakeNext(&value) || !ScriptArrayToPathList(args->isolate(), value, &paths))
    return args->ThrowError();
  std::vector<std::string> names;
  for (const base::FilePath& path : paths) names.push_back(path.value());
  ScopedClipboardWriter(ClipboardBuffer::kCopyPaste)
      .WriteFilenames(platform::ui::FilePathsToUriList(names));
}

void ClearClipboard(ScriptArguments* args) {
  Clipboard::Get()->Clear(ClipboardTypeFromArguments(args));
}

void InitClipboardModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                         v8::Local<v8::Context>, void*) {
  // A child's clipboard is the browser's.
  if (IsRendererProcess() || IsUtilityProcess()) UseBrowserClipboard();
  SetModuleFunction(exports, kClipboardAvailableFormatsFunction, &ReadAvailableFormats);
  SetModuleFunction(exports, kClipboardHasFunction, &HasFormat);
  SetModuleFunction(exports, kClipboardReadFunction, &ReadDataByFormatName);
  SetModuleFunction(exports, kClipboardWriteFunction, &WriteObjects);
  SetModuleFunction(exports, kClipboardReadTextFunction, &ReadPlainText);
  SetModuleFunction(exports, kClipboardWriteTextFunction, &WritePlainText);
  SetModuleFunction(exports, kClipboardReadRtfFunction, &ReadRichText);
  SetModuleFunction(exports, kClipboardWriteRtfFunction, &WriteRichText);
  SetModuleFunction(exports, kClipboardReadHtmlFunction, &ReadHtmlMarkup);
  SetModuleFunction(exports, kClipboardWriteHtmlFunction, &WriteHtmlMarkup);
  SetModuleFunction(exports, kClipboardReadBookmarkFunction, &ReadBookmark);
  SetModuleFunction(exports, kClipboardWriteBookmarkFunction, &WriteBookmark);
  SetModuleFunction(exports, kClipboardReadImageFunction, &ReadImage);
  SetModuleFunction(exports, kClipboardWriteImageFunction, &WriteImage);
  SetModuleFunction(exports, kClipboardReadFindTextFunction, &ReadEmptyText);
  SetModuleFunction(exports, kClipboardWriteFindTextFunction, &DiscardText);
  SetModuleFunction(exports, kClipboardReadBufferFunction, &ReadBufferByFormatName);
  SetModuleFunction(exports, kClipboardWriteBufferFunction, &WriteBufferByFormatName);
  SetModuleFunction(exports, kClipboardWriteFilesFunction, &WriteFileList);
  SetModuleFunction(exports, kClipboardClearFunction, &ClearClipboard);
}

constexpr ScriptName kClipboardScriptNames[] = {
    {"clipboardModule", kClipboardModule},
    {"clipboardPublicName", kClipboardPublicName},
};

#if BRIVANEL_TEST_HOOKS
// clipboardPutAnsiText(bytes as a latin-1 string[, type]): only Latin-1
// text on the clipboard, as another program may leave it.
void PutAnsiText(std::string latin1, ScriptArguments* args) {
  std::u16string wide = base::UTF8ToUTF16(latin1);
  std::string bytes;
  for (char16_t unit : wide) bytes.push_back(static_cast<char>(unit & 0xff));
  ScopedClipboardWriter(ClipboardTypeFromArguments(args)).WriteAnsiTextForTesting(bytes);
}

// clipboardPutHtml(markup, start, end): HTML whose fragment offsets are
// whatever the source claimed.
void PutHtml(std::u16string markup, double start, double end) {
  platform::ui::ClipboardData data;
  data.has_html = true;
  data.html_markup = std::move(markup);
  auto offset = [](double value) -> uint32_t {
    return value <= 0 ? 0 : value >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(value);
  };
  data.html_fragment_start = offset(start);
  data.html_fragment_end = offset(end);
  Clipboard::Get()->Commit(ClipboardBuffer::kCopyPaste, std::move(data));
}

// clipboardForge(kind, format[, buffer]) in a child: a request on its
// clipboard pipe with `format` as it is, whatever the checks say: "read"
// asks for that format's contents, "commit" writes the text "forged" with
// raw data under that format; `buffer` is sent as the clipboard's number
// (0 when absent). True when the browser answered (the module must still
// have made its pipe: use it once first).
bool Forge(std::string kind, std::string format, ScriptArguments* args) {
  platform::ipc::Endpoint* endpoint = ClipboardHostEndpointForTesting();
  if (!endpoint) return false;
  int32_t number = 0;
  args->GetNext(&number);
  const auto buffer = static_cast<wire::ClipboardKind>(number);
  std::optional<platform::ipc::Message> message;
  const uint32_t flags =
      platform::ipc::records::kFlagExpectsReply | platform::ipc::records::kFlagIsSync;
  if (kind == "commit") {
    auto contents = std::make_unique<wire::ClipboardContents>();
    contents->has_text = true;
    contents->text = u"forged";
    contents->custom.push_back({format, "x"});
    message = wire::ClipboardHost::Proxy::BuildCommit(buffer, std::move(contents), flags);
  } else {
    message = wire::ClipboardHost::Proxy::BuildReadContents(buffer, false, {format}, flags);
  }
  return message && endpoint->SendSyncRequest(std::move(*message)).has_value();
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kClipboardPutAnsiTextHook, &PutAnsiText);
  SetModuleFunction(exports, kClipboardPutHtmlHook, &PutHtml);
  SetModuleFunction(exports, kClipboardForgeHook, &Forge);
}
#endif

}  // namespace

void InstallClipboardModuleNames() { AddScriptNames(kClipboardScriptNames); }

void InstallClipboardTestHooks() {
#if BRIVANEL_TEST_HOOKS
  AddTestHookInstaller(&InstallHooks);
#endif
}

BRIVANEL_LINKED_MODULE(RegisterClipboardModule, kClipboardModule, InitClipboardModule)

}  // namespace brivanel
