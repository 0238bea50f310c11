# SPDX-License-Identifier: GPL-3.0-or-later
# The test pictures of other projects against the other decoders: the
# pictures are gathered once into a cache outside the clone by
# scripts/testpictures (apt-get source at pinned versions), which the test
# runs itself.
add_executable(corpus_pictures ${CMAKE_CURRENT_SOURCE_DIR}/corpus/corpus.cpp)
target_link_libraries(corpus_pictures PRIVATE lumenarotestsupport)
target_compile_definitions(corpus_pictures PRIVATE LUMENARO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_test(NAME corpus_pictures COMMAND corpus_pictures)
set_tests_properties(corpus_pictures PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
    TIMEOUT 1800)
