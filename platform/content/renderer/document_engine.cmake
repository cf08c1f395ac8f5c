# The document engine of a renderer frame: the DOM, the page's scripts and
# its sub-resources, on the frame's main-world context.
#
# Its script (renderer/engine/ with the DOM library from node_modules) is
# bundled by esbuild at build time, compiled once more into a V8 code cache
# by a small tool, and both are embedded into the library.
set(_engine_src ${PROJECT_SOURCE_DIR}/renderer/engine)
set(_engine_out ${CMAKE_CURRENT_BINARY_DIR}/document_engine)
set(_engine_script ${_engine_out}/engine.js)
set(_engine_cache ${_engine_out}/engine.cache)
file(GLOB _engine_inputs CONFIGURE_DEPENDS ${_engine_src}/*.js ${_engine_src}/*.mjs
     ${_engine_src}/dom_layer/*.js ${_engine_src}/dom_layer/*.mjs
     ${_engine_src}/shims/*.js)
add_custom_command(
  OUTPUT ${_engine_script}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_engine_out}
  COMMAND ${NODE_EXECUTABLE} ${_engine_src}/build.mjs ${_engine_script}
  DEPENDS ${_engine_inputs} ${PROJECT_SOURCE_DIR}/package-lock.json
  COMMENT "Bundling the document engine script"
  VERBATIM)

# The web globals a dedicated worker lacks (URL, text coding, fetch), from
# the same shims.
set(_worker_scope_script ${_engine_out}/worker_scope.js)
add_custom_command(
  OUTPUT ${_worker_scope_script}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_engine_out}
  COMMAND ${NODE_EXECUTABLE} ${_engine_src}/build.mjs ${_worker_scope_script} worker_scope.js
  DEPENDS ${_engine_inputs}
  COMMENT "Bundling the worker globals script"
  VERBATIM)

add_executable(engine_code_cache ${PROJECT_SOURCE_DIR}/tools/engine_code_cache.cc)
target_include_directories(engine_code_cache PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(engine_code_cache PRIVATE brivanel_node)
set_target_properties(engine_code_cache PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
add_custom_command(
  OUTPUT ${_engine_cache}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:engine_code_cache> ${_engine_script} ${_engine_cache}
  DEPENDS engine_code_cache ${_engine_script}
  COMMENT "Making the document engine's code cache"
  VERBATIM)
add_custom_target(document_engine_script DEPENDS ${_engine_script} ${_engine_cache} ${_worker_scope_script})

file(GLOB _document_engine_sources CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_LIST_DIR}/document_engine*.cc)
add_library(platform_document_engine STATIC ${_document_engine_sources}
            ${CMAKE_CURRENT_LIST_DIR}/dedicated_worker.cc
            ${CMAKE_CURRENT_LIST_DIR}/indexed_db_natives.cc)
target_link_libraries(platform_document_engine PUBLIC platform_content platform_page_natives brivanel_node)
add_dependencies(platform_document_engine document_engine_script)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/document_engine_bundle.cc PROPERTIES
  OBJECT_DEPENDS "${_engine_script};${_engine_cache};${_worker_scope_script}"
  COMPILE_DEFINITIONS "DOCUMENT_ENGINE_SCRIPT_PATH=\"${_engine_script}\";DOCUMENT_ENGINE_CACHE_PATH=\"${_engine_cache}\";WORKER_SCOPE_SCRIPT_PATH=\"${_worker_scope_script}\"")
