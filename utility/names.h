// Fixed texts of the utility process's side of Node.js: the host-port
// module and object, and the key under which the utility script's path
// reaches the initialisation script. The host port shares its post and
// start method names and its message event with message ports
// (common/api/message_port_names.h).
#pragma once

#include <string_view>

namespace brivanel {

// The linked module of utility processes and its one function, which
// answers the process's host-port object (the same object on every call).
inline constexpr std::string_view kHostPortModule = "brivanel_host_port";
inline constexpr std::string_view kHostPortFunction = "hostPortInstance";
static_assert(kHostPortFunction.size() == 16);

// The host-port object: its class name and the method that stops delivery
// until start is called again.
inline constexpr std::string_view kHostPortTypeName = "HostPort";
inline constexpr std::string_view kPauseMethod = "pause";
static_assert(kPauseMethod.size() == 5);

// Where scripts of a utility process find the host port.
inline constexpr std::string_view kParentPortProperty = "parentPort";

// The hidden value on `process` that holds the path of the utility script.
inline constexpr std::string_view kUtilityScriptPathKey = "brivanelUtilityScript";
static_assert(kUtilityScriptPathKey.size() == 21);
// The hidden value on `process` where the initialisation script leaves the
// function that runs the utility script as the main module; the host calls
// it once the environment has loaded.
inline constexpr std::string_view kUtilityMainKey = "brivanelUtilityMain";
// The hidden value on the global object that keeps the host port's wrapper
// (and so the one object script sees) for the life of the environment.
inline constexpr std::string_view kHostPortWrapperKey = "brivanelHostPortWrapper";

}  // namespace brivanel
