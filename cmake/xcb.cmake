# libxcb and its RandR extension, found through pkg-config as the distributions ship them.
# Defines the imported target PkgConfig::XCB; a missing header fails here, not mid-build.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-randr)

include(CheckIncludeFile)
set(CMAKE_REQUIRED_INCLUDES ${XCB_INCLUDE_DIRS})
set(CMAKE_REQUIRED_QUIET ON)
foreach(header xcb/xcb.h xcb/randr.h)
    string(MAKE_C_IDENTIFIER "FARBWACHT_HAVE_${header}" found)
    check_include_file(${header} ${found})
    if(NOT ${found})
        message(FATAL_ERROR "pkg-config names libxcb, but <${header}> is not there: "
            "install the xcb development headers (Debian: libxcb1-dev libxcb-randr0-dev).")
    endif()
endforeach()
unset(CMAKE_REQUIRED_INCLUDES)
unset(CMAKE_REQUIRED_QUIET)
