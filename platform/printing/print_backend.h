// The print backend: the printers the system knows, read from CUPS
// (cupsGetDests2 on the default server: $CUPS_SERVER, the client
// configuration, else the local scheduler), their default resolution, and
// PDF jobs sent to them. It blocks on the server, so it runs on a worker
// thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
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
  // The default printer's name; empty (and kSuccess) when there is none.
  // kFailed when the server could not be asked.
  virtual Result GetDefaultPrinterName(std::string* name) = 0;
  // Whether the server knows a printer (or "printer/instance") by the name.
  virtual bool IsValidPrinter(const std::string& name) = 0;
  // The printer's printer-resolution-default in dots per inch (horizontal,
  // vertical); nullopt when it gives none or cannot be asked.
  virtual std::optional<std::pair<int32_t, int32_t>> GetDefaultResolution(const std::string& name) = 0;
};

// The options of a print job, in the names CUPS gives them.
struct PrintJobOptions {
  int32_t copies = 1;
  bool collate = true;
  // 0 one-sided, 1 long edge, 2 short edge.
  int32_t duplex_mode = 0;
  bool color = true;
  int32_t number_up = 1;
  bool landscape = false;
  int32_t dpi_horizontal = 0;
  int32_t dpi_vertical = 0;
};

// Sends `pdf` to the printer as one job (Create-Job, then Send-Document).
// Empty on success; otherwise the server's reason.
std::string SubmitPdfJob(const std::string& printer, const std::string& title, const std::vector<uint8_t>& pdf,
                         const PrintJobOptions& options);

}  // namespace platform::printing
