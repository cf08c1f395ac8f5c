/*
 * Names error codes through a switch generated from PLATFORM_NET_ERROR_LIST, so an entry added
 * there is named here too, and a repeated number does not compile; IsKnownError compares the
 * resulting text with the unknown name.
 */
#include "platform/net/net_errors.h"

#include "platform/net/names.h"

namespace platform::net {

std::string_view ErrorToShortString(int error) {
  switch (error) {
    case OK:
      return names::kErrorOk;
#define PLATFORM_NET_ERROR_CASE(name, value) \
  case value:                                \
    return "ERR_" #name;
      PLATFORM_NET_ERROR_LIST(PLATFORM_NET_ERROR_CASE)
#undef PLATFORM_NET_ERROR_CASE
    default:
      return names::kErrorUnknown;
  }
}

std::string ErrorToString(int error) {
  std::string text(names::kErrorPrefix);
  text += ErrorToShortString(error);
  return text;
}

bool IsKnownError(int error) { return ErrorToShortString(error) != names::kErrorUnknown; }

}  // namespace platform::net
