// The printer questions a page's print method asks before a job: which
// printer a name means (blocking: run on the page's printer task runner)
// and what resolution it prints at.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/task_runner.h"

namespace brivanel {

struct PrinterResolution {
  // Empty on success, else one of the lookup's errors (print_names.h).
  std::string error;
  std::string device_name;
};

// One sequence of the thread pool, blocking allowed.
std::shared_ptr<platform::base::SequencedTaskRunner> CreatePrinterTaskRunner();

// An empty name: the default printer, else the first one listed.
PrinterResolution ResolvePrinterName(const std::string& name);
bool IsKnownPrinter(const std::string& name);

// The printer's default resolution; an axis the printer gives below 1 is
// the fallback resolution, and so is a printer that gives none. Blocks.
std::pair<int32_t, int32_t> GetPrinterDpi(const std::string& name);

}  // namespace brivanel
