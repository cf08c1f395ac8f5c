#include "browser/api/page/web_page_print.h"

#include <node_buffer.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/api/page/web_page.h"
#include "browser/page/print_manager.h"
#include "browser/page/print_names.h"
#include "browser/page/printer_queries.h"
#include "common/bindings/call_script.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_function.h"
#include "common/bindings/script_scopes.h"
#include "common/bindings/value_converter.h"
#include "platform/base/values.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/content/frame_tree.h"
#include "platform/print/names.h"
#include "platform/print/pdf_params.h"
#include "platform/print/pdf_writer.h"

namespace brivanel {

namespace print = platform::print;
using platform::base::BindOnce;
using platform::base::Value;

namespace {

// ---- print ------------------------------------------------------------------

template <typename T>
std::optional<T> Read(const ScriptDictionary& options, std::string_view key) {
  T value{};
  if (options.IsEmpty() || !options.Get(key, &value)) return std::nullopt;
  return value;
}

ScriptDictionary ObjectAt(const ScriptDictionary& options, std::string_view key) {
  v8::Local<v8::Value> value;
  if (options.IsEmpty() || !options.Get(key, &value) || !value->IsObject()) return ScriptDictionary();
  return ScriptDictionary(options.isolate(), value.As<v8::Object>());
}

// The settings dictionary of the options, in the order they are read.
Value::Dict BuildPrintSettings(v8::Isolate* isolate, const ScriptDictionary& options, std::string* device_name) {
  Value::Dict settings;
  settings.Set(kPrintSilentOption, Read<bool>(options, kPrintSilentOption).value_or(false));
  settings.Set(print::kSettingShouldPrintBackgrounds, Read<bool>(options, kPrintBackgroundOption).value_or(false));

  int margins_type = print::kMarginsDefault;
  if (ScriptDictionary margins = ObjectAt(options, kPrintMarginsOption); !margins.IsEmpty()) {
    if (std::optional<std::string> type = Read<std::string>(margins, kPrintMarginTypeKey)) {
      for (size_t i = 0; i < std::size(kMarginTypeTexts); ++i)
        if (*type == kMarginTypeTexts[i]) margins_type = static_cast<int>(i);
    }
    if (margins_type == print::kMarginsCustom) {
      Value::Dict custom;
      custom.Set(print::kSettingMarginTop, Read<int32_t>(margins, kPrintMarginTopKey).value_or(0));
      custom.Set(print::kSettingMarginBottom, Read<int32_t>(margins, kPrintMarginBottomKey).value_or(0));
      custom.Set(print::kSettingMarginLeft, Read<int32_t>(margins, kPrintMarginLeftKey).value_or(0));
      custom.Set(print::kSettingMarginRight, Read<int32_t>(margins, kPrintMarginRightKey).value_or(0));
      settings.Set(print::kSettingMarginsCustom, std::move(custom));
    }
  }
  settings.Set(print::kSettingMarginsType, margins_type);
  settings.Set(print::kSettingColor, Read<bool>(options, kPrintColorOption).value_or(true) ? print::kColorModelColor
                                                                                          : print::kColorModelGray);
  settings.Set(print::kSettingLandscape, Read<bool>(options, kPrintLandscapeOption).value_or(false));
  *device_name = Read<std::string>(options, kPrintDeviceNameOption).value_or(std::string());
  settings.Set(print::kSettingScaleFactor, Read<int32_t>(options, kPrintScaleFactorOption).value_or(100));
  settings.Set(print::kSettingPagesPerSheet, Read<int32_t>(options, kPrintPagesPerSheetOption).value_or(1));
  settings.Set(print::kSettingCollate, Read<bool>(options, kPrintCollateOption).value_or(true));
  settings.Set(print::kSettingCopies, Read<int32_t>(options, kPrintCopiesOption).value_or(1));
  const std::string header = Read<std::string>(options, kPrintHeaderOption).value_or(std::string());
  const std::string footer = Read<std::string>(options, kPrintFooterOption).value_or(std::string());
  settings.Set(print::kSettingHeaderFooterEnabled, !(header.empty() && footer.empty()));
  settings.Set(print::kSettingHeaderFooterTitle, header);
  settings.Set(print::kSettingHeaderFooterUrl, footer);
  settings.Set(print::kSettingPrinterType, print::kPrinterTypeLocal);
  settings.Set(print::kSettingPreviewModifiable, false);
  settings.Set(print::kSettingRasterizePdf, false);

  v8::Local<v8::Value> ranges;
  if (!options.IsEmpty() && options.Get(kPrintPageRangesOption, &ranges) && ranges->IsArray()) {
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Array> array = ranges.As<v8::Array>();
    Value::List list;
    for (uint32_t i = 0; i < array->Length(); ++i) {
      v8::Local<v8::Value> entry;
      if (!array->Get(context, i).ToLocal(&entry) || !entry->IsObject()) continue;
      ScriptDictionary range(isolate, entry.As<v8::Object>());
      std::optional<int32_t> from = Read<int32_t>(range, kPrintRangeFromKey);
      std::optional<int32_t> to = Read<int32_t>(range, kPrintRangeToKey);
      // Pages counted from 0 here, from 1 by the printer.
      if (!from || !to || *from < 0 || *to < 0 || *to == INT32_MAX || *from == INT32_MAX) continue;
      Value::Dict item;
      item.Set(print::kSettingPageRangeFrom, *from + 1);
      item.Set(print::kSettingPageRangeTo, *to + 1);
      list.Append(std::move(item));
    }
    if (!list.empty()) settings.Set(print::kSettingPageRange, std::move(list));
  }

  int duplex = 0;
  if (std::optional<std::string> mode = Read<std::string>(options, kPrintDuplexModeOption)) {
    for (size_t i = 0; i < std::size(kDuplexModeTexts); ++i)
      if (*mode == kDuplexModeTexts[i]) duplex = static_cast<int>(i);
  }
  settings.Set(print::kSettingDuplexMode, duplex);

  v8::Local<v8::Value> media;
  if (!options.IsEmpty() && options.Get(kPrintMediaSizeOption, &media) && media->IsObject()) {
    Value::Dict size;
    if (V8ToBaseDictionary(isolate, media, &size)) settings.Set(print::kSettingMediaSize, std::move(size));
  }
  if (ScriptDictionary dpi = ObjectAt(options, kPrintDpiOption); !dpi.IsEmpty()) {
    settings.Set(print::kSettingDpiHorizontal, Read<int32_t>(dpi, kPrintDpiHorizontalKey).value_or(72));
    settings.Set(print::kSettingDpiVertical, Read<int32_t>(dpi, kPrintDpiVerticalKey).value_or(72));
  }
  return settings;
}

void RunPrintCallback(v8::Isolate* isolate, const SharedScriptFunction& callback, bool success,
                      const std::string& reason) {
  if (!callback.IsAlive()) return;
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Function> function = callback.NewHandle(isolate);
  v8::Local<v8::Context> context;
  if (function.IsEmpty() || !function->GetCreationContext().ToLocal(&context)) return;
  v8::Context::Scope context_scope(context);
  CallFunction(isolate, function,
               {v8::Boolean::New(isolate, success), platform::binding::StringToV8(isolate, reason)});
}

struct ResolvedPrinter {
  PrinterResolution printer;
  std::optional<std::pair<int32_t, int32_t>> dpi;
};

void OnPrinterResolved(platform::base::WeakPtr<WebPage> weak, v8::Isolate* isolate, Value::Dict settings,
                       SharedScriptFunction callback, ResolvedPrinter resolved) {
  WebPage* page = weak.get();
  if (!page || !page->web_contents())
    return RunPrintCallback(isolate, callback, false, std::string(kPrintPageGoneReason));
  if (!resolved.printer.error.empty()) return RunPrintCallback(isolate, callback, false, resolved.printer.error);
  settings.Set(print::kSettingDeviceName, resolved.printer.device_name);
  if (!settings.FindInt(print::kSettingDpiHorizontal) && resolved.dpi) {
    settings.Set(print::kSettingDpiHorizontal, resolved.dpi->first);
    settings.Set(print::kSettingDpiVertical, resolved.dpi->second);
  }
  PrintManager* manager = PrintManager::FromWebContents(page->web_contents());
  // Without a manager nothing prints, but the caller still hears so.
  if (!manager) return RunPrintCallback(isolate, callback, false, std::string(kPrintUnavailableReason));
  manager->PrintToPrinter(PrintManager::GetFrameToPrint(page->web_contents()), std::move(settings),
                          BindOnce(
                              [](v8::Isolate* isolate, SharedScriptFunction callback, bool success,
                                 std::string reason) { RunPrintCallback(isolate, callback, success, reason); },
                              isolate, callback));
}

// ---- printToPDF -----------------------------------------------------------

template <typename T>
bool ReadPdfOption(const ScriptDictionary& options, std::string_view key, std::optional<T>* out) {
  if (options.IsEmpty()) return true;
  T value{};
  ReadResult result = options.Read(key, &value);
  if (result == ReadResult::kConverted) *out = value;
  return result != ReadResult::kThrew;
}

}  // namespace

void PrintPage(WebPage* page, platform::binding::ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  const int count = args->Length();
  ScriptDictionary options;
  v8::Local<v8::Value> first;
  if (count >= 1 && args->GetNext(&first) && first->IsObject())
    options = ScriptDictionary(isolate, first.As<v8::Object>());
  SharedScriptFunction callback;
  if (count == 2) {
    v8::Local<v8::Value> second = args->info()[1];
    if (second->IsFunction()) callback = SharedScriptFunction(isolate, second);
  }
  std::string device_name;
  Value::Dict settings = BuildPrintSettings(isolate, options, &device_name);
  if (isolate->IsExecutionTerminating()) return;
  const bool wants_dpi = !settings.FindInt(print::kSettingDpiHorizontal);

  PrintManager* manager = page->web_contents() ? PrintManager::FromWebContents(page->web_contents()) : nullptr;
  std::shared_ptr<platform::base::SequencedTaskRunner> runner =
      manager ? manager->printer_task_runner() : CreatePrinterTaskRunner();
  if (!runner) return RunPrintCallback(isolate, callback, false, std::string(kPrintUnavailableReason));
  // The lookup blocks on the print server; so does the resolution, asked
  // there as well rather than on this thread.
  runner->PostTaskAndReplyWithResult(
      BindOnce(
          [](std::string name, bool wants_dpi) {
            ResolvedPrinter resolved;
            resolved.printer = ResolvePrinterName(name);
            if (resolved.printer.error.empty() && wants_dpi) resolved.dpi = GetPrinterDpi(resolved.printer.device_name);
            return resolved;
          },
          std::move(device_name), wants_dpi),
      BindOnce(&OnPrinterResolved, page->GetWeakPtr(), isolate, std::move(settings), std::move(callback)));
}

v8::Local<v8::Value> PrintPageToPdf(WebPage* page, platform::binding::ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  ScriptDictionary options;
  v8::Local<v8::Value> first;
  if (args->GetNext(&first) && first->IsObject()) options = ScriptDictionary(isolate, first.As<v8::Object>());

  print::PdfOptions pdf;
  const bool read =
      ReadPdfOption(options, kPdfLandscapeOption, &pdf.landscape) &&
      ReadPdfOption(options, kPdfDisplayHeaderFooterOption, &pdf.display_header_footer) &&
      ReadPdfOption(options, kPdfPrintBackgroundOption, &pdf.print_background) &&
      ReadPdfOption(options, kPdfScaleOption, &pdf.scale) &&
      ReadPdfOption(options, kPdfPaperWidthOption, &pdf.paper_width) &&
      ReadPdfOption(options, kPdfPaperHeightOption, &pdf.paper_height) &&
      ReadPdfOption(options, kPdfMarginTopOption, &pdf.margin_top) &&
      ReadPdfOption(options, kPdfMarginBottomOption, &pdf.margin_bottom) &&
      ReadPdfOption(options, kPdfMarginLeftOption, &pdf.margin_left) &&
      ReadPdfOption(options, kPdfMarginRightOption, &pdf.margin_right) &&
      ReadPdfOption(options, kPdfPageRangesOption, &pdf.page_ranges) &&
      ReadPdfOption(options, kPdfHeaderTemplateOption, &pdf.header_template) &&
      ReadPdfOption(options, kPdfFooterTemplateOption, &pdf.footer_template) &&
      ReadPdfOption(options, kPdfPreferCssPageSizeOption, &pdf.prefer_css_page_size) &&
      ReadPdfOption(options, kPdfGenerateTaggedOption, &pdf.generate_tagged_pdf) &&
      ReadPdfOption(options, kPdfGenerateOutlineOption, &pdf.generate_document_outline);
  // A getter that threw: its exception is the call's.
  if (!read) return v8::Local<v8::Value>();

  platform::content::WebContents* contents = page->web_contents();
  platform::content::RenderFrameHost* frame = PrintManager::GetFrameToPrint(contents);
  std::string error;
  std::optional<print::PdfParams> params = print::BuildPdfParams(pdf, &error);
  if (!params) {
    promise.RejectWithErrorMessage(std::string(kPdfOptionsErrorPrefix) + error);
    return handle;
  }
  PrintManager* manager = PrintManager::FromWebContents(contents);
  if (!manager) {
    promise.RejectWithErrorMessage(kNoPrintManagerError);
    return handle;
  }
  params->document_cookie = manager->NextDocumentCookie();
  const std::string ranges = pdf.page_ranges.value_or(std::string());
  manager->PrintFrame(
      frame, ranges, std::move(*params),
      BindOnce(
          [](PendingPromise promise, int32_t result, std::vector<uint8_t> data) {
            v8::Isolate* isolate = promise.isolate();
            IsolateLockScope lock(isolate);
            v8::HandleScope scope(isolate);
            if (result != static_cast<int32_t>(print::PrintResult::kSuccess)) {
              promise.RejectWithErrorMessage(
                  std::string(kPdfFailedPrefix) +
                  std::string(print::PrintResultText(static_cast<print::PrintResult>(result))));
              return;
            }
            v8::Context::Scope context_scope(promise.GetContext());
            v8::Local<v8::Object> buffer;
            if (!node::Buffer::Copy(isolate, reinterpret_cast<const char*>(data.data()), data.size())
                     .ToLocal(&buffer)) {
              promise.RejectWithErrorMessage(std::string(kPdfFailedPrefix) +
                                             std::string(print::kPrintFailedText));
              return;
            }
            promise.ResolveWithConverted(v8::Local<v8::Value>(buffer));
          },
          std::move(promise)));
  return handle;
}

}  // namespace brivanel
