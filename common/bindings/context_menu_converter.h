// The dictionary a page's context-menu event carries: what was clicked,
// in which frame, and what the user may do there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <v8-forward.h>

#include "common/bindings/frame_ids.h"
#include "common/bindings/page_converter.h"
#include "platform/content/context_menu_params.h"

namespace platform::content {
class RenderFrameHost;
}

namespace brivanel {

// The data types the clipboard offers now; asked only when the menu's
// edit flags allow pasting.
using ClipboardTypesReader = std::function<std::vector<std::u16string>()>;

// The menu's dictionary. The frame key is not enumerable and is resolved
// each time it is read, so a frame that has gone reads as undefined.
v8::Local<v8::Value> ContextMenuParamsToV8(v8::Isolate* isolate,
                                           const platform::content::ContextMenuParams& params,
                                           std::optional<FrameIds> frame,
                                           const ClipboardTypesReader& clipboard_types);
v8::Local<v8::Value> ContextMenuParamsToV8(v8::Isolate* isolate,
                                           const platform::content::ContextMenuParams& params,
                                           platform::content::RenderFrameHost* frame,
                                           const ClipboardTypesReader& clipboard_types);

std::string_view MediaTypeText(int32_t media_type);
v8::Local<v8::Value> MediaTypeToV8(v8::Isolate* isolate, int32_t media_type);
v8::Local<v8::Value> MediaFlagsToV8(v8::Isolate* isolate, uint32_t flags);
v8::Local<v8::Value> EditFlagsToV8(v8::Isolate* isolate, uint32_t flags,
                                   const ClipboardTypesReader& clipboard_types);
std::string_view FormControlTypeText(std::optional<int32_t> type);
v8::Local<v8::Value> FormControlTypeToV8(v8::Isolate* isolate, std::optional<int32_t> type);

}  // namespace brivanel
