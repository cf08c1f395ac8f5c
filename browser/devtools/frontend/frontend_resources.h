// The built-in DevTools front end's files, carried in the executable
// (generated at build time from browser/devtools/frontend/).
#pragma once

#include <span>
#include <string_view>

namespace brivanel {

struct FrontEndResource {
  std::string_view path;  // its name under the front end's folder
  std::string_view bytes;
};

std::span<const FrontEndResource> FrontEndResources();

}  // namespace brivanel
