# SPDX-License-Identifier: GPL-3.0-or-later
# The README's fuzzing command, run briefly so that its build cannot break
# unseen: scripts/fuzz builds the loader with clang and libFuzzer into
# build/fuzz and fuzzes each format for two seconds.
find_program(LUMENARO_CLANGXX clang++)
if(LUMENARO_CLANGXX)
    add_test(NAME fuzz_smoke COMMAND ${PROJECT_SOURCE_DIR}/scripts/fuzz 2)
    set_tests_properties(fuzz_smoke PROPERTIES TIMEOUT 900
        ENVIRONMENT "LUMENARO_FUZZ_DIR=${CMAKE_BINARY_DIR}/fuzz")
else()
    message(STATUS "clang missing: the fuzzing command is not exercised (scripts/setup installs it)")
endif()
