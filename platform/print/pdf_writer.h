// Lays a print record out on pages and writes it as a PDF with cairo's
// PDF surface and pango (fonts are embedded as subsets, any script pango
// can shape). Blocking work: run it on a pool thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/print/pdf_params.h"
#include "platform/print/print_record.h"

namespace platform::print {

enum class PrintResult : int32_t {
  kSuccess = 0,
  kPrintFailed = 1,
  kPageCountExceeded = 2,
  kFrameGone = 3,
  kManagerGone = 4,
};

// The text of a result code (empty for success).
std::string_view PrintResultText(PrintResult result);

struct PdfOutput {
  PrintResult result = PrintResult::kPrintFailed;
  std::vector<uint8_t> data;
  int32_t page_count = 0;
};

PdfOutput WritePdf(const PrintRecord& record, const PdfParams& params);

}  // namespace platform::print
