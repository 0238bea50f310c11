# SPDX-License-Identifier: GPL-3.0-or-later
# The real program under the window managers of the desktops people run, on
# an X display of its own (scripts/lib/owndisplay.sh): GNOME's mutter and
# KDE's kwin_x11, each in a D-Bus session of its own, driven with real input
# and read back from the display (desktops/run-x11.sh, desktops/x11.py).
# Skips (77) when the manager or a tool is missing, unless CI is set.
find_program(LUMENARO_XVFB Xvfb)
if(LUMENARO_XVFB)
    foreach(manager IN ITEMS mutter kwin)
        add_test(NAME desktop_x11_${manager}
                 COMMAND ${PROJECT_SOURCE_DIR}/scripts/lib/owndisplay.sh -s "-screen 0 1280x1024x24 -dpi 96"
                         ${CMAKE_CURRENT_SOURCE_DIR}/desktops/run-x11.sh ${manager} $<TARGET_FILE:lumenaro>)
        set_tests_properties(desktop_x11_${manager} PROPERTIES TIMEOUT 240 SKIP_RETURN_CODE 77
            ENVIRONMENT "LC_ALL=C.UTF-8")
    endforeach()
else()
    message(STATUS "Xvfb missing: the desktops' X11 tests are not built (scripts/test installs it)")
endif()
