#include "platform/printing/print_backend.h"

#include <cups/cups.h>

#include <cstdlib>

namespace platform::printing {
namespace {

// The options CUPS names the record's fields by.
constexpr char kInfoOption[] = "printer-info";
constexpr char kMakeAndModelOption[] = "printer-make-and-model";
constexpr char kStateOption[] = "printer-state";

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
};

}  // namespace

std::unique_ptr<PrintBackend> PrintBackend::CreateInstance(const std::string&) {
  // CUPS answers in its own language settings; the locale changes nothing
  // that is listed.
  return std::make_unique<CupsPrintBackend>();
}

}  // namespace platform::printing
