# SPDX-License-Identifier: GPL-3.0-or-later
# Free look-alikes of the faces the layouts name, taken from Debian's font
# packages (tools/install-deps.sh installs them) and copied into fonts/ beside
# the program with their licences. platform/media/Fonts.cpp registers them at start.
# A package that is not installed is left out with a warning: the program then
# draws those faces with whatever the system substitutes.
#
# Each zvortan_font_package() row is all there is to a face: the Debian
# package also depends on the package and links to its files
# (cmake/Install.cmake), in ZVORTAN_FONT_PACKAGES and ZVORTAN_FONT_FILES.
# A RECOMMENDED package draws one language's script only: the Debian package
# recommends it (ZVORTAN_FONT_RECOMMENDS), so that players who read none of
# those languages can leave it out; without it that language falls back to
# the next face of its list in platform/media/Fonts.cpp, or the system's.

set(ZVORTAN_FONTS_DIR ${CMAKE_BINARY_DIR}/fonts)
set(ZVORTAN_FONT_COPIES "${CMAKE_SOURCE_DIR}/fonts/README>README")
set(ZVORTAN_FONT_PACKAGES)
set(ZVORTAN_FONT_FILES)
set(ZVORTAN_FONT_RECOMMENDS)

# zvortan_font_package(<package> [RECOMMENDED] FILES <font files> [LICENSES <common licences>])
# LICENSES names the texts under /usr/share/common-licenses that the package's
# copyright file refers to instead of quoting them.
function(zvortan_font_package package)
  cmake_parse_arguments(PARSE_ARGV 1 arg "RECOMMENDED" "" "FILES;LICENSES")
  if(arg_RECOMMENDED)
    set(ZVORTAN_FONT_RECOMMENDS ${ZVORTAN_FONT_RECOMMENDS} ${package} PARENT_SCOPE)
  else()
    set(ZVORTAN_FONT_PACKAGES ${ZVORTAN_FONT_PACKAGES} ${package} PARENT_SCOPE)
  endif()
  set(ZVORTAN_FONT_FILES ${ZVORTAN_FONT_FILES} ${arg_FILES} PARENT_SCOPE)
  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${copyright})
    message(WARNING "${package} is not installed: its faces fall back to the system's substitutes")
    return()
  endif()
  set(copies ${ZVORTAN_FONT_COPIES} "${copyright}>${package}.copyright")
  foreach(file IN LISTS arg_FILES)
    if(EXISTS ${file})
      get_filename_component(name ${file} NAME)
      list(APPEND copies "${file}>${name}")
    else()
      message(WARNING "${package} has no ${file}: that style falls back to the system's substitute")
    endif()
  endforeach()
  foreach(licence IN LISTS arg_LICENSES)
    list(APPEND copies "/usr/share/common-licenses/${licence}>${licence}")
  endforeach()
  set(ZVORTAN_FONT_COPIES ${copies} PARENT_SCOPE)
endfunction()

# Viner Hand ITC: a pen hand whose digits read at a glance
zvortan_font_package(fonts-humor-sans
  FILES /usr/share/fonts/truetype/humor-sans/Humor-Sans.ttf)
# Lucida Calligraphy; and Papyrus's Cyrillic (P052, the intro's word in Ukrainian)
zvortan_font_package(fonts-urw-base35
  FILES /usr/share/fonts/opentype/urw-base35/Z003-MediumItalic.otf
        /usr/share/fonts/opentype/urw-base35/P052-Bold.otf)
# Papyrus
zvortan_font_package(fonts-adf-irianis
  FILES /usr/share/fonts/truetype/adf/IrianisADFStd-Regular.otf
        /usr/share/fonts/truetype/adf/IrianisADFStd-Bold.otf
  LICENSES GPL-2)
# Comic Sans MS, Latin and Cyrillic
zvortan_font_package(fonts-comic-neue
  FILES /usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf
        /usr/share/fonts/opentype/comic-neue/ComicNeue-Bold.otf)
zvortan_font_package(fonts-sil-andika
  FILES /usr/share/fonts/truetype/andika/Andika-Regular.ttf
        /usr/share/fonts/truetype/andika/Andika-Bold.ttf)
# Arial
zvortan_font_package(fonts-liberation2
  FILES /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
        /usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf)
# Courier New
zvortan_font_package(fonts-freefont-ttf
  FILES /usr/share/fonts/truetype/freefont/FreeMono.ttf
        /usr/share/fonts/truetype/freefont/FreeMonoBold.ttf
  LICENSES GPL-3)
# MS Sans Serif: the bitmap face, and Tahoma for what it lacks
zvortan_font_package(fonts-wine
  FILES /usr/share/wine/fonts/ms_sans_serif.ttf
        /usr/share/wine/fonts/tahoma.ttf
        /usr/share/wine/fonts/tahomabd.ttf
  LICENSES LGPL-2.1)
# Chinese and Korean, and Japanese where its own face is missing: the
# dot-matrix cut of Zen Hei, with bitmaps at the screens' small sizes
zvortan_font_package(fonts-wqy-zenhei RECOMMENDED
  FILES /usr/share/fonts/truetype/wqy/wqy-zenhei.ttc
  LICENSES GPL-2)
# Japanese, in Japanese glyph forms
zvortan_font_package(fonts-vlgothic RECOMMENDED
  FILES /usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf
  LICENSES GPL-2)

list(REMOVE_DUPLICATES ZVORTAN_FONT_COPIES)
set(font_outputs)
foreach(copy IN LISTS ZVORTAN_FONT_COPIES)
  string(REPLACE ">" ";" copy ${copy})
  list(GET copy 0 source)
  list(GET copy 1 target)
  add_custom_command(OUTPUT ${ZVORTAN_FONTS_DIR}/${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZVORTAN_FONTS_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${ZVORTAN_FONTS_DIR}/${target}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND font_outputs ${ZVORTAN_FONTS_DIR}/${target})
endforeach()
add_custom_target(zvortan_fonts ALL DEPENDS ${font_outputs}
  COMMENT "Copying the fonts beside the program")
