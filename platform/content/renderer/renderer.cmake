# The renderer process: its main function, the render thread, frames and
# their loader, and the isolate they share.
add_library(platform_renderer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/isolate_callbacks.cc
  ${CMAKE_CURRENT_LIST_DIR}/render_frame.cc
  ${CMAKE_CURRENT_LIST_DIR}/render_frame_page.cc
  ${CMAKE_CURRENT_LIST_DIR}/render_thread.cc
  ${CMAKE_CURRENT_LIST_DIR}/renderer_isolate.cc
  ${CMAKE_CURRENT_LIST_DIR}/renderer_main.cc
  ${CMAKE_CURRENT_LIST_DIR}/web_frame_services.cc
  ${CMAKE_CURRENT_LIST_DIR}/web_local_frame.cc)
target_link_libraries(platform_renderer PUBLIC platform_content platform_document_engine
                      platform_binding brivanel_node)
