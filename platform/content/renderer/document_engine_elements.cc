/*
 * Keeps the embedder's reserved names in one process-wide list and counts open scopes in one
 * integer; neither is locked, so both rely on single-threaded use.
 */
#include "platform/content/renderer/document_engine_elements.h"

#include <algorithm>
#include <string>
#include <vector>

namespace platform::content {
namespace {

std::vector<std::string>& ReservedNames() {
  static std::vector<std::string> names;
  return names;
}
int g_open_scopes = 0;

}  // namespace

void AddEmbedderReservedElementName(std::string_view name) {
  // The check keeps duplicates out; the name is copied, so the caller's view may end.
  if (!IsEmbedderReservedElementName(name)) ReservedNames().emplace_back(name);
}

bool IsEmbedderReservedElementName(std::string_view name) {
  const std::vector<std::string>& names = ReservedNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

ReservedElementNamesScope::ReservedElementNamesScope() { ++g_open_scopes; }
ReservedElementNamesScope::~ReservedElementNamesScope() { --g_open_scopes; }
// A count, not a flag: closing the inner of two scopes goes from 2 to 1, still open.
bool ReservedElementNamesScope::IsOpen() { return g_open_scopes > 0; }

}  // namespace platform::content
