// Network error codes and their names.
//
// A load ends with one of these codes: 0 is success, every failure is a
// negative number. The numbers are the ones the browser platform uses, so a
// code an application passes through (a protocol handler's own error, say)
// keeps its meaning for pages. Only the codes the runtime produces or tests
// for are named here; any other negative code is still a valid failure and
// prints as "net::<unknown>".
#pragma once

#include <string>
#include <string_view>

namespace platform::net {

// X(name, number): the short name is "ERR_" + name.
#define PLATFORM_NET_ERROR_LIST(X)              \
  X(IO_PENDING, -1)                             \
  X(FAILED, -2)                                 \
  X(ABORTED, -3)                                \
  X(INVALID_ARGUMENT, -4)                       \
  X(INVALID_HANDLE, -5)                         \
  X(FILE_NOT_FOUND, -6)                         \
  X(TIMED_OUT, -7)                              \
  X(FILE_TOO_BIG, -8)                           \
  X(UNEXPECTED, -9)                             \
  X(ACCESS_DENIED, -10)                         \
  X(NOT_IMPLEMENTED, -11)                       \
  X(INSUFFICIENT_RESOURCES, -12)                \
  X(OUT_OF_MEMORY, -13)                         \
  X(UPLOAD_FILE_CHANGED, -14)                   \
  X(BLOCKED_BY_CLIENT, -20)                     \
  X(NETWORK_CHANGED, -21)                       \
  X(BLOCKED_BY_RESPONSE, -27)                   \
  X(CONNECTION_CLOSED, -100)                    \
  X(CONNECTION_RESET, -101)                     \
  X(CONNECTION_REFUSED, -102)                   \
  X(CONNECTION_ABORTED, -103)                   \
  X(CONNECTION_FAILED, -104)                    \
  X(NAME_NOT_RESOLVED, -105)                    \
  X(INTERNET_DISCONNECTED, -106)                \
  X(SSL_PROTOCOL_ERROR, -107)                   \
  X(ADDRESS_INVALID, -108)                      \
  X(ADDRESS_UNREACHABLE, -109)                  \
  X(TUNNEL_CONNECTION_FAILED, -111)             \
  X(SSL_VERSION_OR_CIPHER_MISMATCH, -113)       \
  X(CONNECTION_TIMED_OUT, -118)                 \
  X(PROXY_AUTH_REQUESTED, -127)                 \
  X(PROXY_CONNECTION_FAILED, -130)              \
  X(MANDATORY_PROXY_CONFIGURATION_FAILED, -131) \
  X(NAME_RESOLUTION_FAILED, -137)               \
  X(WS_UPGRADE, -173)                           \
  X(CERT_COMMON_NAME_INVALID, -200)             \
  X(CERT_DATE_INVALID, -201)                    \
  X(CERT_AUTHORITY_INVALID, -202)               \
  X(CERT_INVALID, -207)                         \
  X(INVALID_URL, -300)                          \
  X(DISALLOWED_URL_SCHEME, -301)                \
  X(UNKNOWN_URL_SCHEME, -302)                   \
  X(INVALID_REDIRECT, -303)                     \
  X(TOO_MANY_REDIRECTS, -310)                   \
  X(UNSAFE_REDIRECT, -311)                      \
  X(UNSAFE_PORT, -312)                          \
  X(INVALID_RESPONSE, -320)                     \
  X(INVALID_CHUNKED_ENCODING, -321)             \
  X(METHOD_NOT_SUPPORTED, -322)                 \
  X(EMPTY_RESPONSE, -324)                       \
  X(RESPONSE_HEADERS_TOO_BIG, -325)             \
  X(REQUEST_RANGE_NOT_SATISFIABLE, -328)        \
  X(CONTENT_DECODING_FAILED, -330)              \
  X(CONTENT_LENGTH_MISMATCH, -354)              \
  X(INCOMPLETE_CHUNKED_ENCODING, -355)

enum Error : int {
  OK = 0,
#define PLATFORM_NET_ERROR_ENUM(name, value) ERR_##name = value,
  PLATFORM_NET_ERROR_LIST(PLATFORM_NET_ERROR_ENUM)
#undef PLATFORM_NET_ERROR_ENUM
};

// "OK", "ERR_FAILED", ...; "<unknown>" for a code without a name.
std::string_view ErrorToShortString(int error);
// "net::OK", "net::ERR_FAILED", ...; "net::<unknown>" for a code without a
// name.
std::string ErrorToString(int error);
// True for a code that has a name here (OK included).
bool IsKnownError(int error);
// True for the server-certificate errors (-200 to -299).
inline bool IsCertificateError(int error) { return error <= -200 && error > -300; }

}  // namespace platform::net
