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

#include "platform/content/context_menu_params.h"

namespace platform::content {
class RenderFrameHost;
}

namespace brivanel {

// The script object of the frame (process id, routing id), or an empty
// handle when there is no such frame any more. The frame wrapper installs
// one; until then the frame key reads as undefined.
using FrameScriptObjectResolver = v8::Local<v8::Value> (*)(v8::Isolate* isolate,
                                                           int32_t process_id,
                                                           int32_t routing_id);
void SetFrameScriptObjectResolver(FrameScriptObjectResolver resolver);

// The data types the clipboard offers now; asked only when the menu's
// edit flags allow pasting.
using ClipboardTypesReader = std::function<std::vector<std::u16string>()>;

struct FrameIds {
  int32_t process_id = 0;
  int32_t routing_id = 0;
};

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
