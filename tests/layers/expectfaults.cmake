# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the rooms' check (CHECK) over a tree whose files each break the order
# once (SOURCE_DIR, tests/layers/faults) and fails unless the check fails
# and names every one of them, and no file that keeps to the order.
cmake_minimum_required(VERSION 3.21)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
    message(FATAL_ERROR "the check passed a tree that breaks the rooms' order:\n${output}")
endif()
set(expected
    "platform/errors/upward.h includes platform/system/files.h: errors/ may not use system/"
    "platform/system/upward.h includes platform/controls/controls.h: system/ may not use controls/"
    "platform/pictures/sideways.h includes platform/runtime/events.h: pictures/ may not use runtime/"
    "platform/runtime/sideways.h includes platform/pictures/picture.h: runtime/ may not use pictures/"
    "platform/controls/program.h includes app/program.h: nothing in platform/ uses app/"
    "platform/controls/unnamed.h includes program.h, a name that does not say its room")
set(missed "")
foreach(fault IN LISTS expected)
    string(FIND "${output}" "${fault}" at)
    if(at EQUAL -1)
        string(APPEND missed "\n  ${fault}")
    endif()
endforeach()
if(missed)
    message(FATAL_ERROR "the check did not name:${missed}\nIt said:\n${output}")
endif()
string(FIND "${output}" "allowed.h" at)
if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check blamed a file that keeps to the order:\n${output}")
endif()
message(STATUS "the check named every fault of the tree, and nothing else")
