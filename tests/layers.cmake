# SPDX-License-Identifier: GPL-3.0-or-later
# The rooms of src/platform/ include only the rooms below them
# (tests/layers/checklayers.cmake). The same check is run over a small tree
# whose every file breaks the order once, and must name each of them.
add_test(NAME layers
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src
            -P ${CMAKE_CURRENT_SOURCE_DIR}/layers/checklayers.cmake)

add_test(NAME layers_faults
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/layers/faults
            -DCHECK=${CMAKE_CURRENT_SOURCE_DIR}/layers/checklayers.cmake
            -P ${CMAKE_CURRENT_SOURCE_DIR}/layers/expectfaults.cmake)
