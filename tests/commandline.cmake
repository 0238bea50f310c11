# SPDX-License-Identifier: GPL-3.0-or-later
# The real executable answers --help and --version without a display, and
# the manual pages list both options: see commandline/check.sh.
add_test(NAME commandline
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/commandline/check.sh
                 $<TARGET_FILE:lumenaro> ${PROJECT_SOURCE_DIR}/assets/man)
set_tests_properties(commandline PROPERTIES TIMEOUT 60 ENVIRONMENT "LC_ALL=C.UTF-8")
