// What the per-frame print helper asks the runtime: which element of a
// frame to print (the viewer's plug-in element, in a frame hosted by a
// viewer page) and whether a frame's print request is handled by the
// viewer's plug-in instead. Render thread.
#pragma once

#include <string_view>

#include <v8.h>

#include "platform/base/url.h"

namespace platform::content {
class WebLocalFrame;
}

namespace brivanel {

// The element a viewer frame prints.
inline constexpr std::string_view kPrintElementSelector = "embed";
static_assert(kPrintElementSelector.size() == 5);
// The message a print request posts to the viewer's plug-in.
inline constexpr std::string_view kPrintMessageKey = "type";
static_assert(kPrintMessageKey.size() == 4);
inline constexpr std::string_view kPrintMessageValue = "print";

class RendererPrintDelegate {
 public:
  // Whether a frame with (or without) a parent of that origin looks for
  // its element to print: a top-level frame never does, a subframe only
  // under a page the document viewer may run in.
  static bool LooksForPrintElement(bool has_parent, const platform::base::Url& parent_origin);
  // The first element of the frame's document matching the selector, or
  // empty.
  static v8::MaybeLocal<v8::Object> GetElementToPrint(platform::content::WebLocalFrame* frame);
  // Whether the viewer's plug-in took the frame's print request. No
  // plug-in runs in this engine, so no frame has its message channel:
  // false, and nothing is posted.
  static bool OverridePrint(platform::content::WebLocalFrame* frame);
};

}  // namespace brivanel
