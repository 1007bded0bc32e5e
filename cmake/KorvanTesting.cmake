# SPDX-License-Identifier: Apache-2.0
# Test helpers shared by every folder under tests/.
#
# korvan_gtest(NAME src...)  plain unit test with GoogleTest
# korvan_qtest(NAME src...)  widget test with Qt Test on the offscreen platform
# Extra link libraries go after the keyword LIBS.

set(KORVAN_TEST_ENV
    "QT_QPA_PLATFORM=offscreen"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "KORVAN_SIM=$<TARGET_FILE:korvan-reader-sim>")
# No window test reads or writes the user's remembered connection (QSettings): the configuration
# directory cannot exist. Tests of it give QSettings a private directory of their own.
set(KORVAN_QTEST_ENV ${KORVAN_TEST_ENV} "XDG_CONFIG_HOME=/dev/null/korvan-tests")

function(_korvan_test kind name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  if(kind STREQUAL "gtest")
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES AUTOMOC ON) # each Qt Test suite is a Qt object
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(environment ${KORVAN_TEST_ENV})
  if(kind STREQUAL "qtest")
    set(environment ${KORVAN_QTEST_ENV})
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${ARG_TIMEOUT}
                                          LABELS "${ARG_LABELS}")
endfunction()

function(korvan_gtest name)
  _korvan_test(gtest ${name} ${ARGN})
endfunction()

function(korvan_qtest name)
  _korvan_test(qtest ${name} ${ARGN})
endfunction()

# Adds every folder below the current one that has a CMakeLists.txt (one area each).
function(korvan_add_area_folders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# korvan_fuzz_test(NAME src... SEEDS dir [SECONDS s] [LIBS ...]): a libFuzzer
# target (only with KORVAN_FUZZ), run briefly as a test over its seed corpus.
# List the parser's own .cpp files among the sources so that they carry the
# fuzzer's coverage instrumentation. New inputs go to the build tree; the
# seeds in the repository stay as they are.
function(korvan_fuzz_test name)
  cmake_parse_arguments(ARG "" "SEEDS;SECONDS" "LIBS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 10)
  endif()
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${name} COMMAND ${name} -runs=50000 -max_total_time=${ARG_SECONDS} ${corpus} ${ARG_SEEDS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
