# SPDX-License-Identifier: GPL-3.0-or-later
# The program on a real Wayland compositor, driven by real input: sway on its
# headless backend, keys by wtype, the pointer by sway's own seat commands,
# read back through sway's tree and grim (tests/wayland/run.sh).
find_program(SWAY sway)
find_program(SWAYMSG swaymsg)
find_program(WTYPE wtype)
find_program(GRIM grim)
find_program(WAYLAND_SCANNER wayland-scanner)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT IMPORTED_TARGET wayland-client)
if(SWAY AND SWAYMSG AND WTYPE AND GRIM AND WAYLAND_SCANNER AND WAYLAND_CLIENT_FOUND)
    enable_language(C)
    # The pointer device that run.sh plugs into the compositor's seat.
    set(protocol ${CMAKE_CURRENT_SOURCE_DIR}/wayland/virtual-pointer.xml)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocol)
    add_custom_command(
        OUTPUT ${generated}/virtual-pointer-client-protocol.h ${generated}/virtual-pointer-protocol.c
        COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
        COMMAND ${WAYLAND_SCANNER} client-header ${protocol} ${generated}/virtual-pointer-client-protocol.h
        COMMAND ${WAYLAND_SCANNER} private-code ${protocol} ${generated}/virtual-pointer-protocol.c
        DEPENDS ${protocol}
        VERBATIM)
    add_executable(lumenaro_wayland_pointer ${CMAKE_CURRENT_SOURCE_DIR}/wayland/pointerdevice.c
        ${generated}/virtual-pointer-protocol.c ${generated}/virtual-pointer-client-protocol.h)
    target_include_directories(lumenaro_wayland_pointer PRIVATE ${generated})
    target_link_libraries(lumenaro_wayland_pointer PRIVATE PkgConfig::WAYLAND_CLIENT)

    add_executable(tst_wayland ${CMAKE_CURRENT_SOURCE_DIR}/wayland/tst_wayland.cpp)
    target_link_libraries(tst_wayland PRIVATE lumenarotestsupport)
    add_dependencies(tst_wayland lumenaro_wayland_pointer lumenaro_assets_files)
    add_test(NAME tst_wayland
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wayland/run.sh $<TARGET_FILE:tst_wayland>
                     $<TARGET_FILE:lumenaro_wayland_pointer>)
    set_tests_properties(tst_wayland PROPERTIES TIMEOUT 300
        ENVIRONMENT "LC_ALL=C.UTF-8;QT_SCALE_FACTOR=1")
else()
    message(STATUS "sway, wtype, grim or wayland-client missing: the Wayland tests are not built (scripts/test installs them)")
endif()

# The program under the Wayland compositors of GNOME (mutter) and KDE (KWin),
# headless, each with its own remote input, read back from the program's
# protocol traffic (tests/wayland/desktop.sh).
find_program(MUTTER mutter)
find_program(KWIN_WAYLAND kwin_wayland)
find_program(DBUS_DAEMON dbus-daemon)
find_program(GDBUS gdbus)
find_file(FAKE_INPUT_XML fake-input.xml PATHS /usr/share/plasma-wayland-protocols NO_DEFAULT_PATH)
find_file(WINDOW_MANAGEMENT_XML plasma-window-management.xml PATHS /usr/share/plasma-wayland-protocols NO_DEFAULT_PATH)
set(desktops)
if(MUTTER AND DBUS_DAEMON AND GDBUS AND EXISTS /usr/lib/python3/dist-packages/dbus)
    list(APPEND desktops mutter)
else()
    message(STATUS "mutter, dbus or python3-dbus missing: the test under GNOME's compositor is not built (scripts/test installs them)")
endif()
if(KWIN_WAYLAND AND DBUS_DAEMON AND FAKE_INPUT_XML AND WINDOW_MANAGEMENT_XML AND WAYLAND_SCANNER AND WAYLAND_CLIENT_FOUND)
    list(APPEND desktops kwin)
    enable_language(C)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocol)
    set(kwin_protocol_files)
    foreach(xml IN ITEMS ${FAKE_INPUT_XML} ${WINDOW_MANAGEMENT_XML})
        get_filename_component(name ${xml} NAME_WE)
        add_custom_command(
            OUTPUT ${generated}/${name}-client-protocol.h ${generated}/${name}-protocol.c
            COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
            COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${generated}/${name}-client-protocol.h
            COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${generated}/${name}-protocol.c
            DEPENDS ${xml}
            VERBATIM)
        list(APPEND kwin_protocol_files ${generated}/${name}-client-protocol.h ${generated}/${name}-protocol.c)
    endforeach()
    add_executable(lumenaro_input_kwin ${CMAKE_CURRENT_SOURCE_DIR}/wayland/input-kwin.c ${kwin_protocol_files})
    target_include_directories(lumenaro_input_kwin PRIVATE ${generated})
    target_link_libraries(lumenaro_input_kwin PRIVATE PkgConfig::WAYLAND_CLIENT)
else()
    message(STATUS "kwin_wayland, dbus, plasma-wayland-protocols or wayland-client missing: the test under KDE's compositor is not built (scripts/test installs them)")
endif()
if(desktops)
    add_executable(tst_desktops ${CMAKE_CURRENT_SOURCE_DIR}/wayland/tst_desktops.cpp)
    target_link_libraries(tst_desktops PRIVATE lumenarotestsupport)
    add_dependencies(tst_desktops lumenaro_assets_files)
endif()
foreach(desktop IN LISTS desktops)
    if(desktop STREQUAL "kwin")
        set(input $<TARGET_FILE:lumenaro_input_kwin>)
        add_dependencies(tst_desktops lumenaro_input_kwin)
    else()
        set(input ${CMAKE_CURRENT_SOURCE_DIR}/wayland/input-mutter.py)
    endif()
    add_test(NAME desktop_wayland_${desktop}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wayland/desktop.sh ${desktop} $<TARGET_FILE:tst_desktops> ${input})
    set_tests_properties(desktop_wayland_${desktop} PROPERTIES TIMEOUT 300
        ENVIRONMENT "LC_ALL=C.UTF-8;QT_SCALE_FACTOR=1")
endforeach()
