# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` into any prefix, such as ~/.local:
#   bin/zvortan
#   share/games/zvortan/{graphics,sounds,fonts}   found from bin/ by the program;
#                                                 fonts/ holds copies, as no font
#                                                 package need be there
#   share/applications, share/metainfo, share/icons/hicolor/<size>/apps,
#   share/man/man6/zvortan.6
#
# The Debian package (debian/) installs the same with
# -DCMAKE_INSTALL_BINDIR=games -DZVORTAN_INSTALL_FONTS=OFF: /usr/games/zvortan,
# and fonts/ as links into the font packages (debian/zvortan.links) with the
# notes on them as share/doc/zvortan/README.fonts.

option(ZVORTAN_INSTALL_FONTS "Install copies of the fonts; off where a package links to the font packages" ON)
set(ZVORTAN_APP_ID org.example.zvortan)

# The program knows one way from its folder to its data: bin/ and games/ are
# both beside share/.
if(NOT ZVORTAN_INSTALLED_DATA STREQUAL "../${ZVORTAN_INSTALL_DATADIR}")
  message(FATAL_ERROR "CMAKE_INSTALL_BINDIR (${CMAKE_INSTALL_BINDIR}) must sit beside share/ "
                      "as bin/ and Debian's games/ do")
endif()

install(TARGETS zvortan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(ZVORTAN_INSTALL_FONTS)
  install(DIRECTORY ${ZVORTAN_FONTS_DIR} DESTINATION ${ZVORTAN_INSTALL_DATADIR})
else()
  install(FILES ${CMAKE_SOURCE_DIR}/fonts/README DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README.fonts)
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/graphics ${CMAKE_SOURCE_DIR}/sounds
  DESTINATION ${ZVORTAN_INSTALL_DATADIR})
# Translated from po/ by cmake/Translations.cmake.
install(FILES ${CMAKE_BINARY_DIR}/dist/${ZVORTAN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/dist/${ZVORTAN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/dist/icons/zvortan-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${ZVORTAN_APP_ID}.png)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/dist/zvortan.6 ${CMAKE_BINARY_DIR}/dist/zvortan.6 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/zvortan.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
