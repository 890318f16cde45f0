# The factory bank ships with both deliverables: inside the VST3 bundle's Resources and beside
# the standalone program, where getFactorySharedFolder finds it from the running module.
file(GLOB QUIRN_FACTORY_PRESET_FILES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/factory-presets/*.quirnpreset)
list(APPEND QUIRN_FACTORY_PRESET_FILES ${CMAKE_CURRENT_LIST_DIR}/factory-presets/bank.stamp)

set(QUIRN_ARTEFACTS_DIR ${CMAKE_CURRENT_BINARY_DIR}/QUIRN_artefacts/${CMAKE_BUILD_TYPE})
set(QUIRN_SHIPPED_BANK_DIRS
  "${QUIRN_ARTEFACTS_DIR}/VST3/QUIRN.vst3/Contents/Resources/Factory Presets"
  "${QUIRN_ARTEFACTS_DIR}/Standalone/Factory Presets")

set(QUIRN_SHIPPED_BANK_STAMPS)
foreach(dir IN LISTS QUIRN_SHIPPED_BANK_DIRS)
  # The folder is replaced whole, so a preset taken out of the bank leaves no file behind.
  add_custom_command(OUTPUT "${dir}/bank.stamp"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${dir}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${CMAKE_COMMAND} -E copy ${QUIRN_FACTORY_PRESET_FILES} "${dir}"
    DEPENDS ${QUIRN_FACTORY_PRESET_FILES}
    COMMENT "Shipping the factory bank to ${dir}"
    VERBATIM)
  list(APPEND QUIRN_SHIPPED_BANK_STAMPS "${dir}/bank.stamp")
endforeach()

add_custom_target(QUIRN_FactoryPresets ALL DEPENDS ${QUIRN_SHIPPED_BANK_STAMPS})
add_dependencies(QUIRN_VST3 QUIRN_FactoryPresets)
add_dependencies(QUIRN_Standalone QUIRN_FactoryPresets)
