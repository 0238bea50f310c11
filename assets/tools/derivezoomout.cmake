# SPDX-License-Identifier: GPL-3.0-or-later
# Writes pointers/zoomout.xpm from pointers/zoomin.xpm: the same magnifying
# glass with the vertical stroke of the plus taken out (columns 9 and 10 of
# rows 6, 7, 10 and 11 go back to the see-through centre of the lens), so the
# two pointers can never drift apart. Run it after editing zoomin.xpm:
#
#   cmake -P assets/tools/derivezoomout.cmake
#
# or build the target lumenaro_derive_zoomout. IN and OUT may be given with -D.

if(NOT DEFINED IN)
    set(IN "${CMAKE_CURRENT_LIST_DIR}/../pointers/zoomin.xpm")
endif()
if(NOT DEFINED OUT)
    set(OUT "${CMAKE_CURRENT_LIST_DIR}/../pointers/zoomout.xpm")
endif()

file(READ "${IN}" text)
string(REGEX MATCHALL "\"[^\"]*\"" quoted "${text}")
list(LENGTH quoted count)
if(count LESS 2)
    message(FATAL_ERROR "${IN} is not an XPM picture")
endif()

list(GET quoted 0 header)
string(REGEX MATCH "^\"([0-9]+) ([0-9]+) ([0-9]+) 1( [0-9]+ [0-9]+)?\"$" ok "${header}")
if(NOT ok)
    message(FATAL_ERROR "${IN}: unexpected XPM header ${header}")
endif()
set(height ${CMAKE_MATCH_2})
set(colours ${CMAKE_MATCH_3})

# The one-character key of the transparent colour.
set(clear "")
foreach(i RANGE 1 ${colours})
    list(GET quoted ${i} entry)
    if(entry MATCHES "^\"(.) c None\"$")
        set(clear "${CMAKE_MATCH_1}")
    endif()
endforeach()
if(clear STREQUAL "")
    message(FATAL_ERROR "${IN} has no transparent colour")
endif()

math(EXPR first_row "${colours} + 1")
math(EXPR expected "${first_row} + ${height}")
if(NOT count EQUAL expected)
    message(FATAL_ERROR "${IN}: expected ${height} rows of pixels")
endif()

set(out "/* XPM */\n")
string(APPEND out "/* Lumenaro zoom-out pointer, 32x32, hot spot 9,8 = centre of the lens */\n")
string(APPEND out "/* Made from zoomin.xpm by tools/derivezoomout.cmake: edit that one */\n")
string(APPEND out "static const char *const zoomout_xpm[] = {\n")
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last})
    list(GET quoted ${i} line)
    math(EXPR row "${i} - ${first_row}")
    if(i GREATER_EQUAL first_row AND row MATCHES "^(6|7|10|11)$")
        # Columns 9 and 10 are characters 10 and 11 once the quote is counted.
        string(SUBSTRING "${line}" 0 10 left)
        string(SUBSTRING "${line}" 12 -1 right)
        set(line "${left}${clear}${clear}${right}")
    endif()
    if(i LESS last)
        string(APPEND out "${line},\n")
    else()
        string(APPEND out "${line}\n")
    endif()
endforeach()
string(APPEND out "};\n")
file(WRITE "${OUT}" "${out}")
