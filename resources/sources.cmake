# Embedded files, compiled once into their own library and reached through resources/Resources.h.
juce_add_binary_data(QuirnBinaryData
  HEADER_NAME QuirnBinaryData.h
  NAMESPACE QuirnBinaryData
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/dust.wav)
set_target_properties(QuirnBinaryData PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(QUIRN PRIVATE QuirnBinaryData)

target_sources(QUIRN PRIVATE
  resources/Resources.cpp)
