# Embedded files, compiled once into their own library and reached through resources/Resources.h.
juce_add_binary_data(QuirnBinaryData
  HEADER_NAME QuirnBinaryData.h
  NAMESPACE QuirnBinaryData
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/dust.wav
    ${CMAKE_CURRENT_LIST_DIR}/back-arrow.png
    ${CMAKE_CURRENT_LIST_DIR}/background.png
    ${CMAKE_CURRENT_LIST_DIR}/background-hires.png
    ${CMAKE_CURRENT_LIST_DIR}/footer-logo.svg
    ${CMAKE_CURRENT_LIST_DIR}/star-filled.png
    ${CMAKE_CURRENT_LIST_DIR}/star-outline.png
    ${CMAKE_CURRENT_LIST_DIR}/loop-button-pressed.png
    ${CMAKE_CURRENT_LIST_DIR}/loop-button-pressed-loop.png
    ${CMAKE_CURRENT_LIST_DIR}/loop-button-released.png
    ${CMAKE_CURRENT_LIST_DIR}/loop-button-released-loop.png
    ${CMAKE_CURRENT_LIST_DIR}/reel-pressed.png
    ${CMAKE_CURRENT_LIST_DIR}/reel-released.png
    ${CMAKE_CURRENT_LIST_DIR}/knob-panel.png
    ${CMAKE_CURRENT_LIST_DIR}/knob-caps.png
    ${CMAKE_CURRENT_LIST_DIR}/fader-slot.png
    ${CMAKE_CURRENT_LIST_DIR}/cable-plug.png
    ${CMAKE_CURRENT_LIST_DIR}/knob0-pointer-frames.zip
    ${CMAKE_CURRENT_LIST_DIR}/knob1-pointer-frames.zip
    ${CMAKE_CURRENT_LIST_DIR}/knob2-pointer-frames.zip
    ${CMAKE_CURRENT_LIST_DIR}/fader-cap-frames.zip
    ${CMAKE_CURRENT_LIST_DIR}/drag-handle.png
    ${CMAKE_CURRENT_LIST_DIR}/rec-dot.png
    ${CMAKE_CURRENT_LIST_DIR}/signal-flow-selector.png
    ${CMAKE_CURRENT_LIST_DIR}/deep-knob.png
    ${CMAKE_CURRENT_LIST_DIR}/mode-marker-grain.png
    ${CMAKE_CURRENT_LIST_DIR}/mode-marker-echo.png
    ${CMAKE_CURRENT_LIST_DIR}/mode-marker-space.png
    ${CMAKE_CURRENT_LIST_DIR}/mode-marker-reverse.png
    ${CMAKE_CURRENT_LIST_DIR}/lfo-knob-ring.png
    ${CMAKE_CURRENT_LIST_DIR}/lfo-target-dot.png
    ${CMAKE_CURRENT_LIST_DIR}/fonts/Inter-Bold.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/JetBrainsMono-Regular.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/ScienceGothic-Regular.ttf
    ${CMAKE_CURRENT_LIST_DIR}/demo-loop.flac)
set_target_properties(QuirnBinaryData PROPERTIES POSITION_INDEPENDENT_CODE ON)
# juce_add_binary_data regenerates its sources only when its list of files changes: make a changed
# file regenerate them too, so the embedded copy always follows the file in resources/.
set(quirn_binary_data_dir "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_QuirnBinaryData/JuceLibraryCode")
file(STRINGS "${quirn_binary_data_dir}/input_file_list" quirn_embedded_files)
add_custom_command(OUTPUT "${quirn_binary_data_dir}/BinaryData1.cpp" APPEND DEPENDS ${quirn_embedded_files})
target_link_libraries(QUIRN PRIVATE QuirnBinaryData)

target_sources(QUIRN PRIVATE
  resources/Resources.cpp)
