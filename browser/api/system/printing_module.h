// The printing module: the printers the system knows (CUPS), listed on a
// worker thread and delivered through a promise.
#pragma once

namespace brivanel {

void RegisterPrintingModule();

}  // namespace brivanel
