# Lets an executable (test, tool, benchmark) use the plug-in's shared-code library: the
# JUCE headers and settings come from the library, the compiled modules by linking it.
function(nightmoor_link_product target)
    target_link_libraries(${target} PRIVATE NightmoorSway NightmoorSwayAssets)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:NightmoorSway,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:NightmoorSway,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE
        $<TARGET_PROPERTY:NightmoorSway,COMPILE_OPTIONS>)
endfunction()
