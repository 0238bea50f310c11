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
