# The renderer process: its main function, the render thread, frames and
# their loader, and the isolate they share.
add_library(platform_renderer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/devtools_agent.cc
  ${CMAKE_CURRENT_LIST_DIR}/isolate_callbacks.cc
  ${CMAKE_CURRENT_LIST_DIR}/render_frame.cc
  ${CMAKE_CURRENT_LIST_DIR}/render_frame_page.cc
  ${CMAKE_CURRENT_LIST_DIR}/render_frame_find.cc
  ${CMAKE_CURRENT_LIST_DIR}/spell_check_provider.cc
  ${CMAKE_CURRENT_LIST_DIR}/render_thread.cc
  ${CMAKE_CURRENT_LIST_DIR}/renderer_isolate.cc
  ${CMAKE_CURRENT_LIST_DIR}/renderer_main.cc
  ${CMAKE_CURRENT_LIST_DIR}/web_frame_services.cc
  ${CMAKE_CURRENT_LIST_DIR}/web_local_frame.cc)
target_link_libraries(platform_renderer PUBLIC platform_content platform_document_engine
                      platform_binding brivanel_node)
# V8's inspector header ships apart from the headers the build reads: only
# the agent sees it.
find_path(BRIVANEL_V8_INSPECTOR_DIR v8-inspector.h
          PATHS /usr/include/nodejs/deps/v8/include /usr/include/node/deps/v8/include
          NO_DEFAULT_PATH REQUIRED)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/devtools_agent.cc PROPERTIES
  INCLUDE_DIRECTORIES "${BRIVANEL_V8_INSPECTOR_DIR}")

# The start-up snapshot of the renderer's main worlds, made at build time by
# tools/page_snapshot.cc on the document engine and embedded read-only.
add_executable(page_snapshot ${PROJECT_SOURCE_DIR}/tools/page_snapshot.cc)
target_include_directories(page_snapshot PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(page_snapshot PRIVATE platform_document_engine brivanel_node)
set_target_properties(page_snapshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
set(_page_snapshot ${CMAKE_CURRENT_BINARY_DIR}/document_engine/page.snapshot)
add_custom_command(
  OUTPUT ${_page_snapshot}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:page_snapshot> ${_page_snapshot}
  DEPENDS page_snapshot
  COMMENT "Making the renderer's start-up snapshot"
  VERBATIM)
add_custom_target(page_snapshot_blob DEPENDS ${_page_snapshot})
# Linked into the executables that run renderers (not into a library: the
# tool that makes the snapshot links the renderer's libraries itself).
add_library(platform_page_snapshot_blob OBJECT ${CMAKE_CURRENT_LIST_DIR}/page_snapshot_blob.cc)
add_dependencies(platform_page_snapshot_blob page_snapshot_blob)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/page_snapshot_blob.cc PROPERTIES
  OBJECT_DEPENDS "${_page_snapshot}"
  COMPILE_DEFINITIONS "PAGE_SNAPSHOT_PATH=\"${_page_snapshot}\"")
target_include_directories(platform_page_snapshot_blob PRIVATE ${PROJECT_SOURCE_DIR})
function(brivanel_embed_page_snapshot target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:platform_page_snapshot_blob>)
  add_dependencies(${target} platform_page_snapshot_blob)
endfunction()
