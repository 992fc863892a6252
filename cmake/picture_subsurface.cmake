# The test picture's surface of its own in the output's pixels (Wayland at a fractional scale
# that Qt does not draw at) needs the Wayland objects of Qt's own connection, which Qt 6.4
# gives only through its private QPA header (Debian: qt6-base-private-dev). Without it the
# route is not built and the program runs as before. Sets FARBWACHT_PICTURE_SUBSURFACE.
set(FARBWACHT_PICTURE_SUBSURFACE OFF)
option(FARBWACHT_WITH_SUBSURFACE "Build the test picture's Wayland surface where Qt's private header is there" ON)
if(FARBWACHT_WITH_SUBSURFACE AND TARGET Qt6::GuiPrivate)
    # Qt defines the target whether or not the headers are installed; a compile tells.
    include(CheckIncludeFileCXX)
    set(CMAKE_REQUIRED_LIBRARIES Qt6::GuiPrivate)
    set(CMAKE_REQUIRED_QUIET ON)
    check_include_file_cxx(qpa/qplatformnativeinterface.h FARBWACHT_HAVE_QPA_HEADER)
    unset(CMAKE_REQUIRED_LIBRARIES)
    unset(CMAKE_REQUIRED_QUIET)
    if(FARBWACHT_HAVE_QPA_HEADER)
        set(FARBWACHT_PICTURE_SUBSURFACE ON)
    endif()
endif()
if(FARBWACHT_PICTURE_SUBSURFACE)
    message(STATUS "Test picture on a Wayland surface of its own: built")
elseif(NOT FARBWACHT_WITH_SUBSURFACE)
    message(STATUS "Test picture on a Wayland surface of its own: not built (turned off)")
else()
    message(STATUS "Test picture on a Wayland surface of its own: not built, Qt's private "
        "QPA header is missing (Debian: qt6-base-private-dev); at fractional Wayland scales "
        "that Qt does not draw at, the compositor scales the test picture")
endif()
