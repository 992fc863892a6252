# farbwacht_outside_tool(TARGET): a tool in C that looks at the program from outside (reads
# the screen, docks a panel, drives the pointer). It is built optimised and without the
# sanitizers in every build: it is not what a test checks, and a sanitized -O0 loop over a
# 4K screen's pixels costs a second where the optimised one takes milliseconds. It has no Qt
# classes for moc to read.
function(farbwacht_outside_tool target)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    foreach(property COMPILE_OPTIONS LINK_OPTIONS)
        get_target_property(options ${target} ${property})
        if(options)
            list(FILTER options EXCLUDE REGEX "sanitize")
            set_target_properties(${target} PROPERTIES ${property} "${options}")
        endif()
    endforeach()
    target_compile_options(${target} PRIVATE -O2)
endfunction()
