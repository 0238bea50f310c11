# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real program on a virtual display of its own: the main menu must appear as
# its only window, and leaving through "Salir de Lumenaro" must end it.
find_program(LUMENARO_XVFB Xvfb)
find_program(XDOTOOL xdotool)
if(LUMENARO_XVFB AND XDOTOOL)
    add_test(NAME smoke_real_program
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/lib/owndisplay.sh -s "-screen 0 1280x1024x24"
                     ${CMAKE_CURRENT_SOURCE_DIR}/smoke.sh $<TARGET_FILE:lumenaro>)
    set_tests_properties(smoke_real_program PROPERTIES TIMEOUT 120 ENVIRONMENT "LC_ALL=C.UTF-8")
else()
    message(STATUS "Xvfb or xdotool missing: the smoke test is not built (scripts/test installs them)")
endif()
