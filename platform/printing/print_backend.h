// The print backend: the printers the system knows, read from CUPS
// (cupsGetDests2 on the default server: $CUPS_SERVER, the client
// configuration, else the local scheduler). It blocks on the server, so it
// runs on a worker thread. Nothing is printed here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::printing {

struct PrinterBasicInfo {
  std::string printer_name;
  std::string display_name;
  std::string printer_description;
  // CUPS's printer-state: 3 idle, 4 processing, 5 stopped; 0 unknown.
  int32_t printer_status = 0;
  bool is_default = false;
  std::map<std::string, std::string> options;
};

enum class Result : int32_t { kSuccess = 0, kFailed = 1 };

class PrintBackend {
 public:
  static std::unique_ptr<PrintBackend> CreateInstance(const std::string& locale);
  virtual ~PrintBackend() = default;

  // Fills `printers` in the server's order. kFailed when the server could
  // not be asked (none runs); `printers` then stays empty.
  virtual Result EnumeratePrinters(std::vector<PrinterBasicInfo>* printers) = 0;
};

}  // namespace platform::printing
