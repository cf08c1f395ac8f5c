// Custom element names the embedder keeps for its own elements, for the
// whole renderer process. A page's customElements.define refuses them, as
// it refuses names that are no custom element names, except while a
// ReservedElementNamesScope is open: then they are definable, whatever the
// usual name rules say. Renderer main thread.
#pragma once

#include <string_view>

namespace platform::content {

// Adding a name already kept does nothing.
void AddEmbedderReservedElementName(std::string_view name);
bool IsEmbedderReservedElementName(std::string_view name);

// Opens the reserved names for the definitions made while it lives (it
// nests); the embedder opens one only around its own definitions.
class ReservedElementNamesScope {
 public:
  ReservedElementNamesScope();
  ~ReservedElementNamesScope();
  ReservedElementNamesScope(const ReservedElementNamesScope&) = delete;
  ReservedElementNamesScope& operator=(const ReservedElementNamesScope&) = delete;
  static bool IsOpen();
};

}  // namespace platform::content
