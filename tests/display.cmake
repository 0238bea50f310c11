# SPDX-License-Identifier: GPL-3.0-or-later
# The program on a real X display, driven by real input: a virtual display
# of its own (Xvfb, see scripts/lib/owndisplay.sh) with the xcb platform, input by xdotool (XTest), read back from the
# X server.
find_program(LUMENARO_XVFB Xvfb)
find_program(XDOTOOL xdotool)
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB_DISPLAY IMPORTED_TARGET xcb)
if(LUMENARO_XVFB AND XDOTOOL AND XCB_DISPLAY_FOUND)
    add_executable(tst_display ${CMAKE_CURRENT_SOURCE_DIR}/display/tst_display.cpp)
    target_link_libraries(tst_display PRIVATE lumenarotestsupport PkgConfig::XCB_DISPLAY)
    # The help page the program opens, whose keys the test presses.
    add_dependencies(tst_display lumenaro_assets_files)
    add_test(NAME tst_display
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/lib/owndisplay.sh -s "-screen 0 1280x1024x24 -dpi 96"
                     $<TARGET_FILE:tst_display>)
    set_tests_properties(tst_display PROPERTIES TIMEOUT 300
        ENVIRONMENT "QT_QPA_PLATFORM=xcb;LC_ALL=C.UTF-8;QT_SCALE_FACTOR=1")
else()
    message(STATUS "Xvfb, xdotool or xcb missing: the real display tests are not built (scripts/test installs them)")
endif()
