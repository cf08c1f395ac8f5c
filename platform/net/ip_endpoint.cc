/*
 * Converts IP addresses between bytes and text and adds a port to them. The byte count is the sole
 * record of the family: 4 is IPv4, 16 is IPv6 and an empty vector is an invalid address.
 */
#include "platform/net/ip_endpoint.h"

#include <arpa/inet.h>

#include <cstring>

namespace platform::net {

IPAddress::IPAddress(std::vector<uint8_t> bytes) {
  if (bytes.size() == 4 || bytes.size() == 16) bytes_ = std::move(bytes);
}

std::optional<IPAddress> IPAddress::FromString(std::string_view text) {
  std::string copy(text);
  uint8_t buffer[16];
  // inet_pton needs a terminated string, hence the copy, and returns 1 just on success.
  if (inet_pton(AF_INET, copy.c_str(), buffer) == 1)
    return IPAddress(std::vector<uint8_t>(buffer, buffer + 4));
  if (inet_pton(AF_INET6, copy.c_str(), buffer) == 1)
    return IPAddress(std::vector<uint8_t>(buffer, buffer + 16));
  return std::nullopt;
}

std::string IPAddress::ToString() const {
  if (!IsValid()) return {};
  char text[INET6_ADDRSTRLEN];
  // glibc's inet_ntop writes the RFC 5952 form (lower case, longest zero run
  // shortened, IPv4-mapped tails dotted).
  if (!inet_ntop(IsIPv4() ? AF_INET : AF_INET6, bytes_.data(), text, sizeof(text))) return {};
  return text;
}

AddressFamily IPEndPoint::GetFamily() const {
  if (address_.IsIPv4()) return AddressFamily::kIPv4;
  if (address_.IsIPv6()) return AddressFamily::kIPv6;
  return AddressFamily::kUnspecified;
}

std::string IPEndPoint::ToString() const {
  // The brackets keep the address's colons apart from the one before the port.
  if (address_.IsIPv6()) return "[" + address_.ToString() + "]:" + std::to_string(port_);
  return address_.ToString() + ":" + std::to_string(port_);
}

}  // namespace platform::net
