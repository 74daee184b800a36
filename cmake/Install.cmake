# SPDX-License-Identifier: GPL-3.0-or-later
# Two layouts from one build:
#
# `cmake --install` into any prefix, such as ~/.local:
#   bin/zvortan
#   share/games/zvortan/{graphics,sounds,fonts}   found from bin/ by the program;
#                                                 fonts/ holds copies, as no font
#                                                 package need be there
#   share/applications, share/metainfo, share/icons/hicolor/<size>/apps,
#   share/man/man6/zvortan.6.gz
#
# The Debian package from CPack (`cpack`), in Debian's layout for games:
#   /usr/games/zvortan
#   /usr/share/games/zvortan/{graphics,sounds}
#   /usr/share/games/zvortan/fonts/               links into the font packages
#                                                 it depends on
#   /usr/share/doc/zvortan/{copyright,changelog.gz,README.fonts}
#   and the same launcher files and manual page.
# Its rules are the `deb` component, which a plain `cmake --install` leaves out.

set(ZVORTAN_APP_ID org.example.zvortan)
set(deb_bindir games)
set(deb_prefix /usr)

# The program knows one way from its folder to its data: bin/ and games/ are
# both beside share/.
file(RELATIVE_PATH deb_relative /prefix/${deb_bindir} /prefix/${ZVORTAN_INSTALL_DATADIR})
if(NOT deb_relative STREQUAL ZVORTAN_INSTALLED_DATA)
  message(FATAL_ERROR "CMAKE_INSTALL_BINDIR (${CMAKE_INSTALL_BINDIR}) must sit beside share/ "
                      "as Debian's games/ does")
endif()

install(TARGETS zvortan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${ZVORTAN_FONTS_DIR} DESTINATION ${ZVORTAN_INSTALL_DATADIR})

install(TARGETS zvortan RUNTIME DESTINATION ${deb_bindir} COMPONENT deb EXCLUDE_FROM_ALL)
# What dh_strip takes off besides the symbols.
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${deb_bindir}/zvortan\"
                COMMAND_ERROR_IS_FATAL ANY)"
  COMPONENT deb EXCLUDE_FROM_ALL)
set(deb_fonts ${ZVORTAN_INSTALL_DATADIR}/fonts)
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${deb_fonts}\")"
  COMPONENT deb EXCLUDE_FROM_ALL)
foreach(file IN LISTS ZVORTAN_FONT_FILES)
  get_filename_component(name ${file} NAME)
  # Relative, as Debian wants links that stay inside /usr.
  file(RELATIVE_PATH target ${deb_prefix}/${deb_fonts} ${file})
  install(CODE "file(CREATE_LINK \"${target}\"
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${deb_fonts}/${name}\" SYMBOLIC)"
    COMPONENT deb EXCLUDE_FROM_ALL)
endforeach()

set(deb_docs ${CMAKE_INSTALL_DATADIR}/doc/zvortan)
install(FILES ${CMAKE_SOURCE_DIR}/dist/copyright DESTINATION ${deb_docs}
  COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/fonts/README DESTINATION ${deb_docs} RENAME README.fonts
  COMPONENT deb EXCLUDE_FROM_ALL)

# The changelog is the package's, so its newest entry names this version.
file(STRINGS ${CMAKE_SOURCE_DIR}/dist/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^zvortan \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "dist/changelog starts with \"${newest}\": add an entry for ${PROJECT_VERSION}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/dist/zvortan.6 ${CMAKE_BINARY_DIR}/dist/zvortan.6 @ONLY)
# gzip -n: the same bytes from every build.
foreach(doc changelog zvortan.6)
  set(source ${CMAKE_SOURCE_DIR}/dist/${doc})
  if(doc STREQUAL zvortan.6)
    set(source ${CMAKE_BINARY_DIR}/dist/${doc})
  endif()
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/dist/${doc}.gz
    COMMAND gzip -9 -n -c ${source} > ${CMAKE_BINARY_DIR}/dist/${doc}.gz
    DEPENDS ${source})
  list(APPEND deb_gzipped ${CMAKE_BINARY_DIR}/dist/${doc}.gz)
endforeach()
add_custom_target(zvortan_deb_docs ALL DEPENDS ${deb_gzipped})
install(FILES ${CMAKE_BINARY_DIR}/dist/changelog.gz DESTINATION ${deb_docs}
  COMPONENT deb EXCLUDE_FROM_ALL)

# Both layouts: the data, the launcher files and the manual page.
foreach(component Unspecified deb)
  if(component STREQUAL deb)
    set(only EXCLUDE_FROM_ALL)
  else()
    set(only)
  endif()
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/graphics ${CMAKE_SOURCE_DIR}/sounds
    DESTINATION ${ZVORTAN_INSTALL_DATADIR} COMPONENT ${component} ${only})
  # Translated from po/ by cmake/Translations.cmake.
  install(FILES ${CMAKE_BINARY_DIR}/dist/${ZVORTAN_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${component} ${only})
  install(FILES ${CMAKE_BINARY_DIR}/dist/${ZVORTAN_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ${component} ${only})
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/dist/icons/zvortan-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME ${ZVORTAN_APP_ID}.png COMPONENT ${component} ${only})
  endforeach()
  install(FILES ${CMAKE_BINARY_DIR}/dist/zvortan.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
    COMPONENT ${component} ${only})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};zvortan;deb;/")
set(CPACK_PACKAGING_INSTALL_PREFIX ${deb_prefix})
set(CPACK_PACKAGE_NAME zvortan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Z-VORTAN 99 team <team@example.org>")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "top-down arcade driving game
Steer past the oncoming traffic on a road seen from above: a timed race
against the clock and an endless arcade, with a choice of car, motorcycle or
monster truck, music and sound effects. It speaks Russian, English, German,
French, Spanish, Italian, Brazilian Portuguese, Polish, Czech, Dutch and
Ukrainian, following the desktop's language.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so the library scan can't see them: Qt's window-system
# plugins, the General MIDI SoundFont the music is played with, the
# synthesizer and sound output the program opens itself when first needed,
# and the font packages whose files fonts/ links to.
list(JOIN ZVORTAN_FONT_PACKAGES ", " font_depends)
# Qt's own words (a message box's buttons) in the player's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, timgm6mb-soundfont, libfluidsynth3, libsdl2-2.0-0, ${font_depends}")
set(CPACK_STRIP_FILES ON)
include(CPack)
