# The page globals of a renderer context (timers, console, crypto, clone,
# message ports, the window-controls overlay), made from templates on raw V8.
add_library(platform_page_natives STATIC ${CMAKE_CURRENT_LIST_DIR}/page_natives.cc
                                         ${CMAKE_CURRENT_LIST_DIR}/page_crypto.cc
                                         ${CMAKE_CURRENT_LIST_DIR}/page_zlib.cc
                                         ${CMAKE_CURRENT_LIST_DIR}/message_port.cc
                                         ${CMAKE_CURRENT_LIST_DIR}/script_listener_list.cc
                                         ${CMAKE_CURRENT_LIST_DIR}/window_controls_overlay.cc)
target_link_libraries(platform_page_natives PUBLIC platform_binding platform_ipc platform_base
                      platform_frame_interfaces PRIVATE OpenSSL::Crypto ZLIB::ZLIB)
