# Libraries from Debian's packages (scripts/setup installs them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
pkg_check_modules(LIBUV REQUIRED IMPORTED_TARGET libuv)
# The shim's X11 back end: plain xcb, ICCCM hints, RandR monitors.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-icccm xcb-randr)
# Global shortcuts: key symbols to the server's key codes.
pkg_check_modules(XCB_KEYSYMS REQUIRED IMPORTED_TARGET xcb-keysyms)
# The X screensaver extension: how long the user has not touched the input.
pkg_check_modules(XCB_SCREENSAVER REQUIRED IMPORTED_TARGET xcb-screensaver)

# Node.js and V8 as a library: Debian's libnode-dev ships public headers only.
find_path(NODE_INCLUDE_DIR node.h PATHS /usr/include/node REQUIRED)
find_library(NODE_LIBRARY NAMES node libnode.so.108 REQUIRED)
add_library(brivanel_node INTERFACE)
# System include so that warnings inside V8's headers stay out of our build.
target_include_directories(brivanel_node SYSTEM INTERFACE ${NODE_INCLUDE_DIR})
target_link_libraries(brivanel_node INTERFACE ${NODE_LIBRARY} PkgConfig::LIBUV)
target_compile_definitions(brivanel_node INTERFACE NODE_WANT_INTERNALS=0)

if(BRIVANEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(BRIVANEL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
find_program(NODE_EXECUTABLE node)
