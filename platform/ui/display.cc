/*
 * Turns a colour space into the short text that ColorSpace::ToString returns, taking one word for
 * the primaries and one for the transfer from two switch tables.
 */
#include "platform/ui/display.h"

namespace platform::ui {
namespace {

const char* PrimariesName(ColorSpace::Primaries primaries) {
  switch (primaries) {
    case ColorSpace::Primaries::kBt709:
      return "BT709";
    case ColorSpace::Primaries::kDisplayP3:
      return "P3";
    case ColorSpace::Primaries::kBt2020:
      return "BT2020";
    // With no default label, the compiler can warn when a new enumerator lacks a name; a value
    // outside the enum also reaches the final return.
    case ColorSpace::Primaries::kInvalid:
      break;
  }
  return "INVALID";
}

const char* TransferName(ColorSpace::Transfer transfer) {
  switch (transfer) {
    case ColorSpace::Transfer::kSrgb:
      return "SRGB";
    case ColorSpace::Transfer::kLinear:
      return "LINEAR";
    case ColorSpace::Transfer::kPq:
      return "PQ";
    case ColorSpace::Transfer::kHlg:
      return "HLG";
    case ColorSpace::Transfer::kInvalid:
      break;
  }
  return "INVALID";
}

}  // namespace

std::string ColorSpace::ToString() const {
  if (!IsValid()) return "invalid";
  return std::string("{primaries:") + PrimariesName(primaries_) +
         ", transfer:" + TransferName(transfer_) + "}";
}

}  // namespace platform::ui
