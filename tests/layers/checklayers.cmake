# SPDX-License-Identifier: GPL-3.0-or-later
# Reads every quoted include under SOURCE_DIR/platform and fails, naming
# the file and the include, where a room includes one it may not use:
#
#   errors/    nothing else (the ground floor)
#   system/    errors/
#   pictures/  errors/, system/
#   runtime/   errors/, system/
#   controls/  every other room
#
# and where anything under platform/ includes app/ or browser/.
#
#   cmake -DSOURCE_DIR=<src> -P checklayers.cmake
cmake_minimum_required(VERSION 3.21)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)

set(allowed_errors errors)
set(allowed_system errors system)
set(allowed_pictures errors system pictures)
set(allowed_runtime errors system runtime)
set(allowed_controls errors system pictures runtime controls)

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/platform/*.cpp)
list(SORT files)
if(NOT files)
    message(FATAL_ERROR "no sources under ${SOURCE_DIR}/platform")
endif()

set(faults "")
foreach(file IN LISTS files)
    if(NOT file MATCHES "^platform/([^/]+)/")
        string(APPEND faults "\n  ${file}: outside every room")
        continue()
    endif()
    set(room ${CMAKE_MATCH_1})
    if(NOT DEFINED allowed_${room})
        string(APPEND faults "\n  ${file}: in ${room}/, which is no room")
        continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
        if(included MATCHES "^platform/([^/]+)/")
            set(target ${CMAKE_MATCH_1})
            if(NOT target IN_LIST allowed_${room})
                string(APPEND faults "\n  ${file} includes ${included}: ${room}/ may not use ${target}/")
            endif()
        elseif(included MATCHES "^(app|browser)/")
            string(APPEND faults "\n  ${file} includes ${included}: nothing in platform/ uses ${CMAKE_MATCH_1}/")
        else()
            get_filename_component(folder ${file} DIRECTORY)
            if(EXISTS ${SOURCE_DIR}/${folder}/${included})
                string(APPEND faults "\n  ${file} includes ${included}, a name that does not say its room")
            endif()
        endif()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "Includes that cross the rooms' order:${faults}")
endif()
list(LENGTH files count)
message(STATUS "Every include of the ${count} files under platform/ keeps to the rooms' order")
