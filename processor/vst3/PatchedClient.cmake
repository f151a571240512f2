# The framework's VST3 client parses the VST2-compatible bank header ("VstW", "CcnK" bank,
# JUCE's private data trailer) in front of a state chunk without checking it against the
# chunk's size, so a damaged state can crash the host. It also hands its private data to the
# recursive ValueTree and var readers, which trust any count, size and nesting they find, and
# applies every component entry of a preset's chunk list. The bundle compiles a copy of the
# client module with state-bounds.patch applied instead of the system's module: the patched
# client checks the sizes, lets only plain private data (processor/ClientStateChecks.h) reach
# the readers, applies the private data only together with a state the plug-in takes, and
# loads one component entry of a preset.
#
# The copy is made at configure time and only again when the patch, the system's client or the
# framework's version changes.

find_program(TESSALINE_PATCH_PROGRAM patch REQUIRED)

function(tessaline_use_patched_plugin_client plugin_target)
    get_target_property(module_root juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
    set(system_client "${module_root}/juce_audio_plugin_client")
    set(patch_file "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/state-bounds.patch")
    set(copy_root "${CMAKE_BINARY_DIR}/patched-juce")
    set(patched_client "${copy_root}/juce_audio_plugin_client")
    set(wrapper "VST3/juce_VST3_Wrapper.cpp")

    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${patch_file}" "${system_client}/${wrapper}")

    file(SHA256 "${patch_file}" patch_hash)
    file(SHA256 "${system_client}/${wrapper}" wrapper_hash)
    set(stamp_file "${copy_root}/stamp")
    set(stamp "${JUCE_VERSION} ${wrapper_hash} ${patch_hash}")
    set(old_stamp "")
    if(EXISTS "${stamp_file}")
        file(READ "${stamp_file}" old_stamp)
    endif()

    if(NOT old_stamp STREQUAL stamp)
        message(STATUS "Patching a copy of juce_audio_plugin_client")
        file(REMOVE_RECURSE "${copy_root}")
        file(COPY "${system_client}" DESTINATION "${copy_root}")
        execute_process(
            COMMAND "${TESSALINE_PATCH_PROGRAM}" -p1 --batch --forward --silent -i "${patch_file}"
            WORKING_DIRECTORY "${patched_client}"
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)
        if(NOT patch_result EQUAL 0)
            file(REMOVE_RECURSE "${copy_root}")
            message(FATAL_ERROR "state-bounds.patch does not apply to ${system_client}:\n${patch_output}")
        endif()
        file(WRITE "${stamp_file}" "${stamp}")
    endif()

    # The wrapper's interface target lists the client's sources; point them at the copy.
    get_target_property(client_target juce::juce_audio_plugin_client_VST3 ALIASED_TARGET)
    get_target_property(client_sources ${client_target} INTERFACE_SOURCES)
    list(TRANSFORM client_sources REPLACE "^${system_client}/" "${patched_client}/")
    if(NOT "${patched_client}/juce_audio_plugin_client_VST3.cpp" IN_LIST client_sources)
        message(FATAL_ERROR "juce_audio_plugin_client_VST3 does not compile ${system_client}/juce_audio_plugin_client_VST3.cpp")
    endif()
    set_property(TARGET ${client_target} PROPERTY INTERFACE_SOURCES "${client_sources}")

    # The client includes its own headers through the module path too: find them in the copy.
    target_include_directories(${plugin_target} BEFORE PRIVATE "${copy_root}")
endfunction()
