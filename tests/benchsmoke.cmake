# SPDX-License-Identifier: GPL-3.0-or-later
# The README's benchmark, run once on tiny data so that none of its programs
# and figures can break unseen (bench_smoke). Nothing is timed: the numbers
# of tiny data mean nothing.
if(TARGET lumenaro_bench)
    add_test(NAME bench_smoke
        COMMAND sh -c "work=$(mktemp -d) && \"$0\" \"$1\" \"$work\" 1; status=$?; rm -rf \"$work\"; exit $status"
                $<TARGET_FILE:lumenaro_bench> ${PROJECT_BINARY_DIR}/bench)
    set_tests_properties(bench_smoke PROPERTIES TIMEOUT 600 ENVIRONMENT "LUMENARO_BENCH_TINY=1")
    add_dependencies(lumenaro_bench lumenaro_bench_data lumenaro_bench_start lumenaro_bench_button
        lumenaro_bench_browser lumenaro_bench_whole lumenaro_bench_sort lumenaro_bench_hostile)
endif()
