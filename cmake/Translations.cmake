# SPDX-License-Identifier: GPL-3.0-or-later
# The player's words in other languages than Russian, the game's own.
#
# po/zvortan.pot is made from where the texts are written: the code's marks
# and the desktop entry and the AppStream file by xgettext, the layouts by
# tools/extract_texts.py. Each po/<code>.po listed in po/LINGUAS is compiled
# with Qt's lconvert into a .qm that the program carries as a resource
# (:/i18n/zvortan_<code>.qm); lconvert keeps each msgctxt as the text's
# disambiguation, which is what platform::tr looks it up by. The same PO files
# translate the desktop entry and the AppStream file with gettext's msgfmt.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(LCONVERT lconvert PATHS /usr/lib/qt6/bin /usr/lib/qt6/libexec REQUIRED)
find_program(XGETTEXT xgettext REQUIRED)
find_program(MSGCAT msgcat REQUIRED)
find_program(MSGFMT msgfmt REQUIRED)
find_program(MSGCMP msgcmp REQUIRED)
find_program(MSGMERGE msgmerge REQUIRED)

set(ZVORTAN_PO_DIR ${CMAKE_SOURCE_DIR}/po)
set(ZVORTAN_TEXTS_TABLE ${CMAKE_BINARY_DIR}/po/texts.json)
set(pot ${CMAKE_BINARY_DIR}/po/zvortan.pot)
file(STRINGS ${ZVORTAN_PO_DIR}/LINGUAS ZVORTAN_LANGUAGES REGEX "^[^#]")
# A language added to po/LINGUAS reconfigures, and the program knows it
# without looking through its resources at start.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZVORTAN_PO_DIR}/LINGUAS)
list(JOIN ZVORTAN_LANGUAGES " " languages)
# The base library compiles it from its folder of links, the fuzzers from
# the source tree.
zvortan_own_file(translation platform/base Translation.cpp)
set_property(SOURCE ${translation} ${CMAKE_SOURCE_DIR}/platform/base/Translation.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS ZVORTAN_LANGUAGES="${languages}")

file(GLOB layouts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/*.json ${CMAKE_SOURCE_DIR}/screens/*.json)
file(GLOB code_sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
  app/*.cpp app/*.h game/*.cpp game/*.h screens/*.cpp screens/*.h
  platform/*.cpp platform/*.h platform/*/*.cpp platform/*/*.h platform/*/private/*.h)
# Relative, for the template's "#: app/CommandLine.cpp" and "#: dist/…".
set(metadata dist/${ZVORTAN_APP_ID}.desktop dist/${ZVORTAN_APP_ID}.metainfo.xml)
add_custom_command(OUTPUT ${pot} ${ZVORTAN_TEXTS_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/po
  # Only platform::mark: Qt's own keywords (tr, translate) are switched off.
  COMMAND ${XGETTEXT} --language=C++ --qt --from-code=UTF-8 --keyword --keyword=mark:1c,2
          --add-location=file -o ${CMAKE_BINARY_DIR}/po/code.pot ${code_sources}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/extract_texts.py
          ${ZVORTAN_PO_DIR}/rooms.json ${CMAKE_BINARY_DIR}/po/code.pot
          ${CMAKE_BINARY_DIR}/po/game.pot ${ZVORTAN_TEXTS_TABLE} ${CMAKE_SOURCE_DIR} ${layouts}
  COMMAND ${XGETTEXT} --from-code=UTF-8 --omit-header --add-location=file
          -o ${CMAKE_BINARY_DIR}/po/metadata.pot ${metadata}
  COMMAND ${MSGCAT} --use-first -o ${pot}
          ${CMAKE_BINARY_DIR}/po/game.pot ${CMAKE_BINARY_DIR}/po/metadata.pot
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/extract_texts.py ${ZVORTAN_PO_DIR}/rooms.json
          ${layouts} ${code_sources} ${metadata}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Extracting the player's texts into po/zvortan.pot"
  VERBATIM)
add_custom_target(zvortan_pot ALL DEPENDS ${pot})

# Russian is the game's own: its PO file holds only the launcher's words.
set(ZVORTAN_GAME_LANGUAGES ${ZVORTAN_LANGUAGES})
list(REMOVE_ITEM ZVORTAN_GAME_LANGUAGES ru)
set(qm_files)
foreach(code IN LISTS ZVORTAN_GAME_LANGUAGES)
  set(qm ${CMAKE_BINARY_DIR}/i18n/zvortan_${code}.qm)
  add_custom_command(OUTPUT ${qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/i18n
    COMMAND ${LCONVERT} -i ${ZVORTAN_PO_DIR}/${code}.po -o ${qm}
    DEPENDS ${ZVORTAN_PO_DIR}/${code}.po
    COMMENT "Compiling the ${code} translation"
    VERBATIM)
  list(APPEND qm_files ${qm})
endforeach()
qt_add_resources(zvortan_core zvortan_translations PREFIX /i18n BASE ${CMAKE_BINARY_DIR}/i18n
  FILES ${qm_files})

# The launcher files in every language; the ones in dist/ are the English templates.
set(ZVORTAN_DESKTOP_FILE ${CMAKE_BINARY_DIR}/dist/${ZVORTAN_APP_ID}.desktop)
set(ZVORTAN_METAINFO_FILE ${CMAKE_BINARY_DIR}/dist/${ZVORTAN_APP_ID}.metainfo.xml)
set(po_files)
foreach(code IN LISTS ZVORTAN_LANGUAGES)
  list(APPEND po_files ${ZVORTAN_PO_DIR}/${code}.po)
endforeach()
add_custom_command(OUTPUT ${ZVORTAN_DESKTOP_FILE} ${ZVORTAN_METAINFO_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist
  COMMAND ${MSGFMT} --desktop -d ${ZVORTAN_PO_DIR}
          --template ${CMAKE_SOURCE_DIR}/dist/${ZVORTAN_APP_ID}.desktop -o ${ZVORTAN_DESKTOP_FILE}
  COMMAND ${MSGFMT} --xml -d ${ZVORTAN_PO_DIR}
          --template ${CMAKE_SOURCE_DIR}/dist/${ZVORTAN_APP_ID}.metainfo.xml -o ${ZVORTAN_METAINFO_FILE}
  DEPENDS ${metadata} ${po_files} ${ZVORTAN_PO_DIR}/LINGUAS
  COMMENT "Translating the desktop entry and the AppStream file"
  VERBATIM)
add_custom_target(zvortan_metadata ALL DEPENDS ${ZVORTAN_DESKTOP_FILE} ${ZVORTAN_METAINFO_FILE})

# After a text changes: `cmake --build build --target zvortan_update_po` brings
# every PO file in step with the template, the translations kept.
set(update_commands)
foreach(code IN LISTS ZVORTAN_LANGUAGES)
  list(APPEND update_commands COMMAND ${MSGMERGE} --quiet --update --backup=none --no-fuzzy-matching
       ${ZVORTAN_PO_DIR}/${code}.po ${pot})
endforeach()
add_custom_target(zvortan_update_po ${update_commands} DEPENDS ${pot}
  COMMENT "Bringing po/*.po in step with the template" VERBATIM)
