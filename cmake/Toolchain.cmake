# Compiler settings shared by every target.

# ccache, set up so that a fresh clone in another folder still hits the cache:
# paths inside the tree are hashed relative to the source folder.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# Debian's libnode is built without RTTI: any class deriving from a V8 or
# Node.js interface fails to link unless we match it.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>)
# Keep file names in logs and debug info independent of where the tree lies.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
add_compile_definitions(BRIVANEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
if(BRIVANEL_TEST_HOOKS)
  add_compile_definitions(BRIVANEL_TEST_HOOKS=1)
endif()

if(BRIVANEL_SANITIZE)
  string(REPLACE "," ";" _sanitizers "${BRIVANEL_SANITIZE}")
  foreach(_s IN LISTS _sanitizers)
    # -fno-rtti rules out the vptr check of the undefined-behaviour sanitizer.
    if(_s STREQUAL "undefined")
      add_compile_options(-fsanitize=undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined)
      add_link_options(-fsanitize=undefined -fno-sanitize=vptr)
    else()
      add_compile_options(-fsanitize=${_s})
      add_link_options(-fsanitize=${_s})
    endif()
  endforeach()
  add_compile_options(-fno-omit-frame-pointer)
endif()

# The executable lays the code its start runs out together (see
# app/CMakeLists.txt), which needs every function in a section of its own
# and lld to order them. Sanitizer builds keep the default layout.
if(NOT BRIVANEL_SANITIZE)
  find_program(BRIVANEL_LLD ld.lld)
  if(BRIVANEL_LLD)
    add_compile_options(-ffunction-sections)
  endif()
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
