// A page's print-settings dictionary read back as PDF parameters (paper,
// margins, scale, header and footer, ranges) and as the job's options.
#pragma once

#include "platform/base/values.h"
#include "platform/print/pdf_params.h"

namespace platform::print {

PdfParams PdfParamsFromSettings(const base::Value::Dict& settings);

}  // namespace platform::print
