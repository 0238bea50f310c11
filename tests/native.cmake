# SPDX-License-Identifier: GPL-3.0-or-later
# The system layer's own test (tests/native/), with no Qt: built here with
# the POSIX side, and, when MinGW-w64 and Wine are installed, built for
# Windows with the Win32 side and run under Wine.
set(native_dir ${PROJECT_SOURCE_DIR}/src/platform/system)

add_executable(tst_native native/tst_native.cpp
    ${native_dir}/nativesystem_posix.cpp ${native_dir}/mountinfo_posix.cpp ${native_dir}/boundedcall.cpp)
target_include_directories(tst_native PRIVATE ${PROJECT_SOURCE_DIR}/src)
add_test(NAME tst_native COMMAND tst_native)
set_tests_properties(tst_native PROPERTIES TIMEOUT 300)

find_program(LUMENARO_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
find_program(LUMENARO_WINE NAMES wine wine64)
if(LUMENARO_MINGW_CXX AND LUMENARO_WINE)
    # Linked statically, so that Wine needs none of MinGW's DLLs.
    set(native_exe ${CMAKE_CURRENT_BINARY_DIR}/tst_native_win.exe)
    add_custom_command(OUTPUT ${native_exe}
        COMMAND ${LUMENARO_MINGW_CXX} -std=c++20 -Wall -Wextra -Wpedantic -Werror -O1
                -I${PROJECT_SOURCE_DIR}/src
                ${CMAKE_CURRENT_SOURCE_DIR}/native/tst_native.cpp ${native_dir}/nativesystem_win.cpp
                ${native_dir}/boundedcall.cpp -static -lshell32 -lmpr -o ${native_exe}
        DEPENDS native/tst_native.cpp ${native_dir}/nativesystem_win.cpp ${native_dir}/nativesystem.h
                ${native_dir}/boundedcall.cpp ${native_dir}/boundedcall.h
                ${PROJECT_SOURCE_DIR}/src/platform/errors/errornumbers.h
        COMMENT "Building the system layer's test for Windows (MinGW-w64)"
        VERBATIM)
    add_custom_target(tst_native_win ALL DEPENDS ${native_exe})
    add_test(NAME tst_native_wine COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/native/wine.sh ${native_exe})
    set_tests_properties(tst_native_wine PROPERTIES TIMEOUT 600)
endif()

# Every source compiled as Windows code, without linking (windows/typecheck.sh).
if(LUMENARO_MINGW_CXX)
    get_target_property(qt_includes Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
    foreach(module Core Gui)
        get_target_property(more Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
        list(APPEND qt_includes ${more})
    endforeach()
    list(REMOVE_DUPLICATES qt_includes)
    add_test(NAME windows_typecheck
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/typecheck.sh ${LUMENARO_MINGW_CXX}
                ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${qt_includes})
    set_tests_properties(windows_typecheck PROPERTIES TIMEOUT 900)
endif()
if(NOT LUMENARO_MINGW_CXX OR NOT LUMENARO_WINE)
    message(STATUS "MinGW-w64 or Wine missing: the system layer is tested natively only (scripts/setup installs both)")
endif()
