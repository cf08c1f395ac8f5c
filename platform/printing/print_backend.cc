#include "platform/printing/print_backend.h"

#include <cups/cups.h>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <optional>
#include <string_view>

#include "platform/base/file_util.h"

namespace platform::printing {
namespace {

// The local server's URI of a printer (`name`, or `name/instance`): the
// name goes into the path escaped, never as URI syntax.
std::optional<std::string> PrinterUri(const std::string& name) {
  const std::string printer = name.substr(0, name.find('/'));
  char uri[HTTP_MAX_URI];
  if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                       "/printers/%s", printer.c_str()) != HTTP_URI_STATUS_OK)
    return std::nullopt;
  return std::string(uri);
}

// The options CUPS names the record's fields by.
constexpr char kInfoOption[] = "printer-info";
constexpr char kMakeAndModelOption[] = "printer-make-and-model";
constexpr char kStateOption[] = "printer-state";
// The reason of a job the server refused without one of its own.
constexpr char kJobRefusedText[] = "the print server refused the job";

class CupsPrintBackend : public PrintBackend {
 public:
  Result EnumeratePrinters(std::vector<PrinterBasicInfo>* printers) override {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // No destinations and an error: the server could not be asked.
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
      cupsFreeDests(count, dests);
      return Result::kFailed;
    }
    for (int i = 0; i < count; ++i) {
      const cups_dest_t& dest = dests[i];
      PrinterBasicInfo info;
      info.printer_name = dest.name ? dest.name : "";
      // An instance is a printer with options of its own: "name/instance".
      if (dest.instance) info.printer_name += std::string("/") + dest.instance;
      const char* display = cupsGetOption(kInfoOption, dest.num_options, dest.options);
      info.display_name = display && *display ? display : info.printer_name;
      const char* model = cupsGetOption(kMakeAndModelOption, dest.num_options, dest.options);
      info.printer_description = model ? model : "";
      if (const char* state = cupsGetOption(kStateOption, dest.num_options, dest.options))
        info.printer_status = static_cast<int32_t>(std::strtol(state, nullptr, 10));
      info.is_default = dest.is_default != 0;
      for (int j = 0; j < dest.num_options; ++j) {
        const cups_option_t& option = dest.options[j];
        if (option.name) info.options[option.name] = option.value ? option.value : "";
      }
      printers->push_back(std::move(info));
    }
    cupsFreeDests(count, dests);
    return Result::kSuccess;
  }

  Result GetDefaultPrinterName(std::string* name) override {
    name->clear();
    const char* found = cupsGetDefault2(CUPS_HTTP_DEFAULT);
    if (found) {
      *name = found;
      return Result::kSuccess;
    }
    // "Not found" is an answer: there is no default. Anything else means
    // the server was not reached.
    const ipp_status_t status = cupsLastError();
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE || status == IPP_STATUS_ERROR_NOT_FOUND ? Result::kSuccess
                                                                                           : Result::kFailed;
  }

  bool IsValidPrinter(const std::string& name) override {
    if (name.empty()) return false;
    std::string printer = name, instance;
    if (size_t slash = name.find('/'); slash != std::string::npos) {
      printer = name.substr(0, slash);
      instance = name.substr(slash + 1);
    }
    cups_dest_t* dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), instance.empty() ? nullptr : instance.c_str());
    if (!dest) return false;
    cupsFreeDests(1, dest);
    return true;
  }

  std::optional<std::pair<int32_t, int32_t>> GetDefaultResolution(const std::string& name) override {
    const std::optional<std::string> uri = PrinterUri(name);
    if (!uri) return std::nullopt;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri->c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-resolution-default");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response) return std::nullopt;
    std::optional<std::pair<int32_t, int32_t>> resolution;
    if (ipp_attribute_t* attribute =
            ippFindAttribute(response, "printer-resolution-default", IPP_TAG_RESOLUTION)) {
      int y = 0;
      ipp_res_t units = IPP_RES_PER_INCH;
      int x = ippGetResolution(attribute, 0, &y, &units);
      // Dots per centimetre become dots per inch.
      if (units == IPP_RES_PER_CM) {
        x = static_cast<int>(x * 2.54 + 0.5);
        y = static_cast<int>(y * 2.54 + 0.5);
      }
      resolution = std::pair{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    }
    ippDelete(response);
    return resolution;
  }
};

}  // namespace

std::string SubmitPdfJob(const std::string& printer, const std::string& title, const std::vector<uint8_t>& pdf,
                         const PrintJobOptions& options) {
  cups_option_t* list = nullptr;
  int count = 0;
  auto add = [&](const char* name, const std::string& value) {
    count = cupsAddOption(name, value.c_str(), count, &list);
  };
  add("document-format", CUPS_FORMAT_PDF);
  add("copies", std::to_string(options.copies));
  add("collate", options.collate ? "true" : "false");
  add("sides", options.duplex_mode == 1   ? "two-sided-long-edge"
               : options.duplex_mode == 2 ? "two-sided-short-edge"
                                          : "one-sided");
  add("print-color-mode", options.color ? "color" : "monochrome");
  add("number-up", std::to_string(options.number_up));
  // IPP's orientation-requested: 3 portrait, 4 landscape.
  add("orientation-requested", options.landscape ? "4" : "3");
  if (options.dpi_horizontal > 0 && options.dpi_vertical > 0)
    add("printer-resolution",
        std::to_string(options.dpi_horizontal) + "x" + std::to_string(options.dpi_vertical) + "dpi");

  const std::optional<std::string> uri = PrinterUri(printer);
  if (!uri) {
    cupsFreeOptions(count, list);
    return kJobRefusedText;
  }
  // One Print-Job request: its attributes, then the document.
  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri->c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
  cupsEncodeOptions2(request, count, list, IPP_TAG_OPERATION);
  cupsEncodeOptions2(request, count, list, IPP_TAG_JOB);
  cupsFreeOptions(count, list);
  // The request's path: the URI's, as assembled (escaped).
  const char* slash = std::strstr(uri->c_str(), "/printers/");
  // The document goes from an anonymous memory file, which CUPS reads
  // and sends after the attributes; nothing touches the disk.
  platform::base::ScopedFd file = platform::base::CreateMemoryFile(
      "print-job", std::string_view(reinterpret_cast<const char*>(pdf.data()), pdf.size()));
  if (!file.is_valid() || lseek(file.get(), 0, SEEK_SET) != 0) {
    ippDelete(request);
    return kJobRefusedText;
  }
  const int fd = file.get();
  std::string error;
  // Frees the request.
  ipp_t* response = cupsDoIORequest(CUPS_HTTP_DEFAULT, request, slash ? slash : "/", fd, -1);
  if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    const char* reason = cupsLastErrorString();
    error = reason && *reason ? reason : std::string(kJobRefusedText);
  }
  ippDelete(response);
  return error;
}

std::unique_ptr<PrintBackend> PrintBackend::CreateInstance(const std::string&) {
  // CUPS answers in its own language settings; the locale changes nothing
  // that is listed.
  return std::make_unique<CupsPrintBackend>();
}

}  // namespace platform::printing
