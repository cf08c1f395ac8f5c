/*
 * Answers which printer a job goes to and at what resolution, and makes the task runner that
 * printer work is sequenced on. The lookups share no state: each builds its own backend and asks
 * it directly in the calling thread.
 */
#include "browser/page/printer_queries.h"

#include <vector>

#include "browser/page/print_names.h"
#include "platform/base/logging.h"
#include "platform/base/thread_pool.h"
#include "platform/printing/print_backend.h"

namespace brivanel {
namespace {

using platform::printing::PrintBackend;
using platform::printing::Result;

std::unique_ptr<PrintBackend> MakeBackend() { return PrintBackend::CreateInstance(std::string()); }

}  // namespace

std::shared_ptr<platform::base::SequencedTaskRunner> CreatePrinterTaskRunner() {
  platform::base::ThreadPool* pool = platform::base::ThreadPool::Get();
  // Null without a pool; PrintToPrinter tests for that before it uses the runner.
  return pool ? pool->CreateSequencedTaskRunner() : nullptr;
}

bool IsKnownPrinter(const std::string& name) { return MakeBackend()->IsValidPrinter(name); }

// The result holds an error text and a printer name, one of them empty. A given name is checked
// and never replaced by another printer.
PrinterResolution ResolvePrinterName(const std::string& name) {
  if (!name.empty()) {
    if (IsKnownPrinter(name)) return {std::string(), name};
    return {std::string(kInvalidPrinterError), std::string()};
  }
  std::unique_ptr<PrintBackend> backend = MakeBackend();
  std::string chosen;
  // A failure is only logged, because an empty name leads on to the first enumerated printer.
  if (backend->GetDefaultPrinterName(&chosen) != Result::kSuccess) LOG(ERROR) << kDefaultPrinterLog;
  if (chosen.empty()) {
    std::vector<platform::printing::PrinterBasicInfo> printers;
    if (backend->EnumeratePrinters(&printers) != Result::kSuccess)
      return {std::string(kEnumeratePrintersError), std::string()};
    if (printers.empty()) return {std::string(kNoPrintersError), std::string()};
    chosen = printers.front().printer_name;
  }
  return {std::string(), chosen};
}

std::pair<int32_t, int32_t> GetPrinterDpi(const std::string& name) {
  // The axes fall back separately: 600 by 0 becomes 600 by 300.
  std::optional<std::pair<int32_t, int32_t>> resolution = MakeBackend()->GetDefaultResolution(name);
  if (!resolution) return {kFallbackPrinterDpi, kFallbackPrinterDpi};
  // A resolution below 1 cannot be printed at: such an axis takes the
  // fallback, as a printer that gives none does.
  return {resolution->first >= 1 ? resolution->first : kFallbackPrinterDpi,
          resolution->second >= 1 ? resolution->second : kFallbackPrinterDpi};
}

}  // namespace brivanel
