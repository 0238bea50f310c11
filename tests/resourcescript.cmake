# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Windows resource script (assets/lumenaro.rc) on any machine that
# has the MinGW resource compiler: icon, version numbers, Spanish strings.
# See resourcescript/check.cmake (kept in a subfolder so that it is not
# include()d with the other tests/*.cmake files).

find_program(LUMENARO_WINDRES NAMES x86_64-w64-mingw32-windres)
if(LUMENARO_WINDRES AND TARGET lumenaro_assettool)
    # windres runs "x86_64-w64-mingw32-gcc -E" on the script; where only the
    # MinGW binutils are installed, any C preprocessor does the same job.
    find_program(LUMENARO_MINGW_GCC NAMES x86_64-w64-mingw32-gcc)
    set(preprocessor "")
    if(NOT LUMENARO_MINGW_GCC)
        find_program(LUMENARO_RC_PREPROCESSOR NAMES cpp gcc clang)
        set(preprocessor "${LUMENARO_RC_PREPROCESSOR}")
    endif()
    if(LUMENARO_MINGW_GCC OR preprocessor)
        add_test(NAME resourcescript
            COMMAND ${CMAKE_COMMAND}
                    -DWINDRES=${LUMENARO_WINDRES}
                    -DPREPROCESSOR=${preprocessor}
                    -DASSETTOOL=$<TARGET_FILE:lumenaro_assettool>
                    -DASSETS_DIR=${PROJECT_SOURCE_DIR}/assets
                    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/resourcescript
                    -P ${CMAKE_CURRENT_LIST_DIR}/resourcescript/check.cmake)
        set_tests_properties(resourcescript PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            TIMEOUT 300)
    endif()
endif()
