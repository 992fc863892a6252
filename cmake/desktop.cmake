# Installation for a Linux desktop: the program, its desktop entry, AppStream metainfo, icons
# in the hicolor theme, the man page, and a Debian package through CPack.
include(GNUInstallDirs)

set(FARBWACHT_APP_ID org.example.farbwacht)
set(desktop_dir ${PROJECT_SOURCE_DIR}/resources/desktop)
set(icon_dir ${PROJECT_BINARY_DIR}/icons)
set(icon_sizes 32 64 128 256)

# The desktop icons are rendered from the 32 x 32 artwork at build time.
qt_add_executable(render_icons tools/render_icons.cpp)
target_link_libraries(render_icons PRIVATE Qt6::Gui)
set(icon_files ${icon_dir}/farbwacht.svg)
foreach(size IN LISTS icon_sizes)
    list(APPEND icon_files ${icon_dir}/farbwacht-${size}.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
    COMMAND render_icons ${PROJECT_SOURCE_DIR}/resources/farbwacht.xpm ${icon_dir}
    DEPENDS render_icons ${PROJECT_SOURCE_DIR}/resources/farbwacht.xpm
    COMMENT "Rendering the desktop icons")
add_custom_target(desktop_icons ALL DEPENDS ${icon_files})

install(TARGETS farbwacht RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${desktop_dir}/${FARBWACHT_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_dir}/${FARBWACHT_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS icon_sizes)
    install(FILES ${icon_dir}/farbwacht-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${FARBWACHT_APP_ID}.png)
endforeach()
install(FILES ${icon_dir}/farbwacht.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${FARBWACHT_APP_ID}.svg)

# The man page and the changelog are compressed as Debian asks: gzip -9n keeps neither name
# nor time stamp in the file, so two builds of the same source give the same bytes.
set(debian_dir ${PROJECT_SOURCE_DIR}/resources/debian)
set(gzipped_man ${PROJECT_BINARY_DIR}/doc/farbwacht.1.gz)
set(gzipped_changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
function(farbwacht_gzip plain gzipped)
    add_custom_command(OUTPUT ${gzipped}
        COMMAND sh -c "mkdir -p \"$(dirname \"$2\")\" && gzip -9n -c \"$1\" > \"$2\"" sh
                ${plain} ${gzipped}
        DEPENDS ${plain}
        VERBATIM)
endfunction()
farbwacht_gzip(${desktop_dir}/farbwacht.1 ${gzipped_man})
farbwacht_gzip(${debian_dir}/changelog ${gzipped_changelog})
add_custom_target(compressed_docs ALL DEPENDS ${gzipped_man} ${gzipped_changelog})
install(FILES ${gzipped_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${gzipped_changelog} ${debian_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack -G DEB: the runtime dependencies are computed by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME farbwacht)
set(CPACK_PACKAGE_VENDOR "Farbwacht-Projekt")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Monitor test and adjustment aid")
# CPack puts the summary first; Debian shows the rest as it stands, in lines of at most 80
# columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[Farbwacht turns the whole screen into one uniform colour (white, black, red,
green, blue or any colour from a colour chooser) so that dead, stuck or dim
pixels and uneven backlight stand out. It shows a test picture with the screen
resolution and the pixel under the pointer, and cycles through the colours at
a chosen pace. Everything is reached from a context menu; the interface is
German.]=])
set(CPACK_PACKAGE_CONTACT "farbwacht@example.org")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Farbwacht-Projekt <farbwacht@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://farbwacht.example.org")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without the translations Qt's colour chooser speaks English; without the Wayland platform
# the program cannot start on a Wayland-only desktop; without Liberation Sans Narrow (its own
# package since Debian 13) the labels are shrunk to fit their boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, qt6-wayland, fonts-liberation-sans-narrow | fonts-liberation")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
