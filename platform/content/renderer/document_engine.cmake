# The document engine of a renderer frame: the DOM, the page's scripts and
# its sub-resources, on the frame's main-world context.
file(GLOB _document_engine_sources CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_LIST_DIR}/document_engine*.cc)
add_library(platform_document_engine STATIC ${_document_engine_sources})
target_link_libraries(platform_document_engine PUBLIC platform_content brivanel_node)
