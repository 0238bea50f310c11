# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package, unpacks it into a temporary root and checks the
# installed program and files there: see package/check.sh (kept in a
# subfolder so that it is not include()d with the other tests/*.cmake files).
# A sanitizer build is not what ships, so it has no package test.
find_program(XVFB_RUN xvfb-run)
find_program(XDOTOOL xdotool)
find_program(LUMENARO_XPROP xprop)
find_program(LUMENARO_DPKG_DEB dpkg-deb)
find_program(LUMENARO_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(LUMENARO_DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(LUMENARO_APPSTREAMCLI appstreamcli)
find_program(LUMENARO_MAN man)
find_program(LUMENARO_IDENTIFY identify)
find_program(LUMENARO_IM_COMPARE compare)
find_program(LUMENARO_LINTIAN lintian)
set(lumenaro_package_tools XVFB_RUN XDOTOOL LUMENARO_XPROP LUMENARO_DPKG_DEB
    LUMENARO_DPKG_SHLIBDEPS LUMENARO_DESKTOP_FILE_VALIDATE LUMENARO_APPSTREAMCLI
    LUMENARO_MAN LUMENARO_IDENTIFY LUMENARO_IM_COMPARE)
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
    add_test(NAME package
             COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                     ${CMAKE_CURRENT_SOURCE_DIR}/package/check.sh
                     ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/package "${LUMENARO_LINTIAN}")
    set_tests_properties(package PROPERTIES TIMEOUT 180
        ENVIRONMENT "QT_QPA_PLATFORM=xcb;LC_ALL=C.UTF-8")
endif()
