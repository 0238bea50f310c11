# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real program on a virtual display: the main menu must appear as
# its only window, and leaving through "Salir de Lumenaro" must end it.
find_program(XVFB_RUN xvfb-run)
find_program(XDOTOOL xdotool)
if(XVFB_RUN AND XDOTOOL)
    add_test(NAME smoke_real_program
             COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                     ${CMAKE_CURRENT_SOURCE_DIR}/smoke.sh $<TARGET_FILE:lumenaro>)
    set_tests_properties(smoke_real_program PROPERTIES TIMEOUT 120 ENVIRONMENT "LC_ALL=C.UTF-8")
else()
    message(STATUS "xvfb-run or xdotool missing: the smoke test is not built (scripts/test installs them)")
endif()
