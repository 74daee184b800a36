# `cmake --install` into any prefix, and a Debian package from CPack.
#
#   bin/zvortan
#   share/zvortan/{graphics,sounds,fonts}        found from bin/ by the program
#   share/applications, share/metainfo, share/icons/hicolor/<size>/apps

set(ZVORTAN_APP_ID org.example.zvortan)

install(TARGETS zvortan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/graphics ${CMAKE_SOURCE_DIR}/sounds
  DESTINATION ${ZVORTAN_INSTALL_DATADIR})
install(DIRECTORY ${ZVORTAN_FONTS_DIR} DESTINATION ${ZVORTAN_INSTALL_DATADIR})
install(FILES ${CMAKE_SOURCE_DIR}/dist/${ZVORTAN_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/dist/${ZVORTAN_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/dist/icons/zvortan-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${ZVORTAN_APP_ID}.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zvortan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Z-VORTAN 99 team <team@example.org>")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "top-down arcade driving game
Steer past the oncoming traffic on a road seen from above: a timed race
against the clock and an endless arcade, with a choice of car, motorcycle or
monster truck, music and sound effects. Russian user interface.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so the library scan can't see them: Qt's window-system
# plugins, the General MIDI SoundFont the music is played with, and the
# synthesizer and sound output the program opens itself when first needed.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, timgm6mb-soundfont, libfluidsynth3, libsdl2-2.0-0")
set(CPACK_STRIP_FILES ON)
include(CPack)
