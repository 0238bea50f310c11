# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program as `scripts/run` does (`scripts/setup --program`, the
# program's target alone) in a build folder of the test's own, makes the
# Debian package there with `cpack -G DEB` as the README says, unpacks it
# into a temporary root and checks the installed program and files there,
# started from the menu and opened on a picture as the desktop entry says:
# see package/check.sh (kept in a subfolder so that it is not include()d with
# the other tests/*.cmake files). A sanitizer build is not what ships, so it
# has no package test.
find_program(LUMENARO_XVFB Xvfb)
find_program(LUMENARO_XAUTH xauth)
find_program(XDOTOOL xdotool)
find_program(LUMENARO_XPROP xprop)
find_program(LUMENARO_DPKG_DEB dpkg-deb)
find_program(LUMENARO_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(LUMENARO_DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(LUMENARO_APPSTREAMCLI appstreamcli)
find_program(LUMENARO_MAN man)
find_program(LUMENARO_IDENTIFY identify)
find_program(LUMENARO_IM_COMPARE compare)
find_program(LUMENARO_IM_CONVERT convert)
find_program(LUMENARO_IM_IMPORT import)
find_program(LUMENARO_LINTIAN lintian)
find_program(LUMENARO_RSVG_CONVERT rsvg-convert)
set(lumenaro_package_tools LUMENARO_XVFB LUMENARO_XAUTH XDOTOOL LUMENARO_XPROP LUMENARO_DPKG_DEB
    LUMENARO_DPKG_SHLIBDEPS LUMENARO_DESKTOP_FILE_VALIDATE LUMENARO_APPSTREAMCLI
    LUMENARO_MAN LUMENARO_IDENTIFY LUMENARO_IM_COMPARE LUMENARO_IM_CONVERT LUMENARO_IM_IMPORT
    LUMENARO_RSVG_CONVERT)
set(lumenaro_package_missing)
foreach(tool IN LISTS lumenaro_package_tools)
    if(NOT ${tool})
        list(APPEND lumenaro_package_missing ${tool})
    endif()
endforeach()

if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    message(STATUS "Sanitizer build: no package test")
elseif(lumenaro_package_missing)
    message(STATUS "Package test left out, missing: ${lumenaro_package_missing}")
else()
    # The program-only build compiles with the same compiler (and compiler
    # launcher, such as ccache) as this build; it is kept between runs, so
    # that only the first run compiles the program again.
    set(program_build_args "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}")
    if(CMAKE_CXX_COMPILER_LAUNCHER)
        list(APPEND program_build_args "-DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}")
    endif()
    list(JOIN program_build_args " " program_build_args)
    add_test(NAME package
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/lib/owndisplay.sh -s "-screen 0 1280x1024x24"
                     ${CMAKE_CURRENT_SOURCE_DIR}/package/check.sh
                     ${CMAKE_CURRENT_BINARY_DIR}/package-build ${CMAKE_CURRENT_BINARY_DIR}/package
                     "${LUMENARO_LINTIAN}")
    set_tests_properties(package PROPERTIES TIMEOUT 1500
        ENVIRONMENT "QT_QPA_PLATFORM=xcb;LC_ALL=C.UTF-8;LUMENARO_BUILD_TYPE=${CMAKE_BUILD_TYPE};LUMENARO_CMAKE_ARGS=${program_build_args}")
endif()
