// Network addresses and end points (address and port).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

enum class AddressFamily : int { kUnspecified = 0, kIPv4 = 1, kIPv6 = 2 };

class IPAddress {
 public:
  IPAddress() = default;
  // 4 bytes (IPv4) or 16 (IPv6); any other length gives an invalid address.
  explicit IPAddress(std::vector<uint8_t> bytes);
  // Dotted decimal or IPv6 text (without brackets); nothing when neither.
  static std::optional<IPAddress> FromString(std::string_view text);

  bool IsValid() const { return bytes_.size() == 4 || bytes_.size() == 16; }
  bool IsIPv4() const { return bytes_.size() == 4; }
  bool IsIPv6() const { return bytes_.size() == 16; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // "192.168.0.1", or RFC 5952 text for IPv6 ("::1"); empty when invalid.
  std::string ToString() const;

  friend bool operator==(const IPAddress&, const IPAddress&) = default;

 private:
  std::vector<uint8_t> bytes_;
};

class IPEndPoint {
 public:
  IPEndPoint() = default;
  IPEndPoint(IPAddress address, uint16_t port) : address_(std::move(address)), port_(port) {}

  const IPAddress& address() const { return address_; }
  uint16_t port() const { return port_; }
  AddressFamily GetFamily() const;
  // The address alone, as IPAddress::ToString gives it.
  std::string ToStringWithoutPort() const { return address_.ToString(); }
  // "1.2.3.4:80", "[::1]:80".
  std::string ToString() const;

  friend bool operator==(const IPEndPoint&, const IPEndPoint&) = default;

 private:
  IPAddress address_;
  uint16_t port_ = 0;
};

}  // namespace platform::net
