# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's hardening flags for optimised builds, taken from dpkg-buildflags as
# a Debian package would take them: fortified functions, the stack protector,
# full RELRO with bind-now, and a position-independent program. Left out under
# the sanitizers and fuzzers, and where nothing is optimised (fortify needs it).
option(ZVORTAN_HARDEN "Build optimised builds with Debian's hardening flags" ON)

string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
if(NOT ZVORTAN_HARDEN OR ZVORTAN_SANITIZE OR ZVORTAN_FUZZ
   OR NOT build_type MATCHES "^(RELEASE|RELWITHDEBINFO|MINSIZEREL)$")
  return()
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags (dpkg-dev) is missing: built without Debian's hardening flags")
  return()
endif()
# Only the hardening: the build type chooses optimisation and debug data.
function(zvortan_buildflags kind keep out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${kind}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags INCLUDE REGEX "${keep}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()
zvortan_buildflags(CPPFLAGS "^-D_FORTIFY_SOURCE=" cppflags)
zvortan_buildflags(CXXFLAGS "^-(fstack-|fcf-protection|mbranch-protection|Wformat|Werror=format)" cxxflags)
zvortan_buildflags(LDFLAGS "^-Wl,-z," ldflags)
add_compile_options(${cppflags} ${cxxflags})
add_link_options(${ldflags})
