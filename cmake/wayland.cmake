# libwayland-client and the one protocol beyond the core that the program speaks (xdg-output:
# the outputs' sizes in scaled units), found through pkg-config as the distributions ship
# them. Defines PkgConfig::WAYLAND and farbwacht_wayland_protocol().
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_PROTOCOLS_DIR OR NOT WAYLAND_SCANNER)
    message(FATAL_ERROR "wayland-protocols and wayland-scanner are needed to build "
        "(Debian: wayland-protocols libwayland-bin).")
endif()

# farbwacht_wayland_protocol(TARGET PROTOCOL): generates the client header and code of
# PROTOCOL (a path under wayland-protocols' folder) into the build folder and adds them.
function(farbwacht_wayland_protocol target protocol)
    set(xml ${WAYLAND_PROTOCOLS_DIR}/${protocol})
    if(NOT EXISTS ${xml})
        message(FATAL_ERROR "${xml} is missing: install wayland-protocols.")
    endif()
    get_filename_component(name ${protocol} NAME_WE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/wayland)
    add_custom_command(
        OUTPUT ${out}/${name}-client-protocol.h ${out}/${name}-protocol.c
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
        COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${out}/${name}-client-protocol.h
        COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${out}/${name}-protocol.c
        DEPENDS ${xml}
        COMMENT "Generating the Wayland protocol ${name}")
    target_sources(${target} PRIVATE ${out}/${name}-client-protocol.h ${out}/${name}-protocol.c)
    target_include_directories(${target} PRIVATE ${out})
endfunction()
