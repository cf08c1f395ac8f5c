#include "app/run_as_node.h"

#include <cstdio>

#include "common/node/names.h"

namespace brivanel {

int RunAsNode(int, char**) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(kRunAsNodeUnavailable.size()),
               kRunAsNodeUnavailable.data());
  return kRunAsNodeUnavailableExitCode;
}

}  // namespace brivanel
