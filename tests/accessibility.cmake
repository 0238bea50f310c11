# SPDX-License-Identifier: GPL-3.0-or-later
# Reads the real program's accessibility tree through AT-SPI, as screen
# readers do: names, roles, states and actions of the controls and windows,
# the alert boxes, and one whole task done with real keys on a virtual display. Skips (77) when the AT-SPI
# tools are missing, unless CI is set; see accessibility/run.sh. Its virtual
# display is its own (scripts/lib/owndisplay.sh).
find_program(LUMENARO_XVFB Xvfb)
find_program(XDOTOOL xdotool)
if(LUMENARO_XVFB AND XDOTOOL)
    add_test(NAME accessibility_tree
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/lib/owndisplay.sh -s "-screen 0 1280x1024x24"
                     ${CMAKE_CURRENT_SOURCE_DIR}/accessibility/run.sh $<TARGET_FILE:lumenaro> ${Qt6_VERSION})
    set_tests_properties(accessibility_tree PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77
        ENVIRONMENT "LC_ALL=C.UTF-8")
else()
    message(WARNING "Xvfb or xdotool missing: the accessibility test is not built")
endif()
