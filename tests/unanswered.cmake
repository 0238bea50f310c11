# SPDX-License-Identifier: GPL-3.0-or-later
# The real program beside file systems that never answer (unanswered/): a
# FUSE file system of the test's own, mounted in a mount namespace of the
# test's own, on a virtual display of its own.
find_program(LUMENARO_XVFB Xvfb)
find_program(XDOTOOL xdotool)
find_program(LUMENARO_UNSHARE unshare)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FUSE3 IMPORTED_TARGET fuse3)
if(LUMENARO_XVFB AND XDOTOOL AND LUMENARO_UNSHARE AND FUSE3_FOUND)
    enable_language(C)
    add_executable(nevershare unanswered/nevershare.c)
    target_link_libraries(nevershare PRIVATE PkgConfig::FUSE3)
    target_compile_options(nevershare PRIVATE -Wall -Wextra -Wpedantic)
    set(with_shares ${CMAKE_CURRENT_SOURCE_DIR}/unanswered/withshares.sh $<TARGET_FILE:nevershare>)

    # The system layer and the lists' reading, through their functions.
    add_executable(tst_unanswered unanswered/tst_unanswered.cpp)
    target_link_libraries(tst_unanswered PRIVATE lumenarotestsupport)
    add_test(NAME tst_unanswered COMMAND ${with_shares} $<TARGET_FILE:tst_unanswered>)
    set_tests_properties(tst_unanswered PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")

    # The real program, driven by real input.
    add_test(NAME unanswered_shares
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/lib/owndisplay.sh -s "-screen 0 1280x1024x24 -dpi 96"
                     ${with_shares} ${CMAKE_CURRENT_SOURCE_DIR}/unanswered/unanswered.sh $<TARGET_FILE:lumenaro>)
    set_tests_properties(unanswered_shares PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77
        ENVIRONMENT "QT_QPA_PLATFORM=xcb;LC_ALL=C.UTF-8;QT_SCALE_FACTOR=1")

    # The real program browsing pictures on a share that answers every
    # request after 300 ms, driven by real input; it draws its pictures
    # with ImageMagick and reads the display back with it.
    find_program(LUMENARO_CONVERT convert)
    find_program(LUMENARO_IMPORT import)
    if(LUMENARO_CONVERT AND LUMENARO_IMPORT)
        add_test(NAME slow_share
                 COMMAND ${PROJECT_SOURCE_DIR}/scripts/lib/owndisplay.sh -s "-screen 0 1280x1024x24 -dpi 96"
                         ${CMAKE_CURRENT_SOURCE_DIR}/unanswered/withslowshare.sh $<TARGET_FILE:nevershare> 300
                         ${CMAKE_CURRENT_SOURCE_DIR}/unanswered/slowshare.sh $<TARGET_FILE:lumenaro>)
        set_tests_properties(slow_share PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77
            ENVIRONMENT "QT_QPA_PLATFORM=xcb;LC_ALL=C.UTF-8;QT_SCALE_FACTOR=1")
    else()
        message(STATUS "ImageMagick missing: the slow share test is not built (scripts/test installs it)")
    endif()
else()
    message(STATUS "Xvfb, xdotool, unshare or FUSE (libfuse3-dev) missing: the unanswered shares test is not built (scripts/test installs them)")
endif()
