# Helpers every folder's CMakeLists.txt uses, so tests and libraries are declared one way.

# Every test of a folder waits for the fixture "build_tree" (the top-level CMakeLists.txt), whose
# clean-up runs after them all and fails when the run left something in bin/, lib/ or the build's
# machine folder. Called at the end of each folder that declares tests (vyk_tests_wait_for_tree_check
# schedules it once per folder), so add_test calls after the helpers are covered too.
function(vyk_tests_require_tree_check)
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests untouched_build_tree_before untouched_build_tree_after)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY FIXTURES_REQUIRED build_tree)
  endif()
endfunction()
function(vyk_tests_wait_for_tree_check)
  get_property(scheduled DIRECTORY PROPERTY VYK_TREE_CHECK_SCHEDULED)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY VYK_TREE_CHECK_SCHEDULED TRUE)
    cmake_language(DEFER CALL vyk_tests_require_tree_check)
  endif()
endfunction()

# vyk_test(NAME SOURCES a.cpp ... LIBS lib ... [LABELS process peer ...] [SERIAL])
# One GoogleTest executable; each test becomes a ctest test with the given labels. SERIAL: its
# tests run while no other test runs (a window manager's timing that a loaded machine upsets).
# Every test runs with a fresh machine folder made by the test fixture, never the user's;
# the source and build trees are compiled into vyk_testing (SourceDir, BuildDir).
function(vyk_test name)
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vyk_testing GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  # No test shows windows unless it starts its own display and asks for them.
  gtest_discover_tests(${name} TEST_LIST ${name}_TESTS PROPERTIES TIMEOUT 300 ENVIRONMENT VYK_HEADLESS=1
    RUN_SERIAL ${serial} FIXTURES_REQUIRED build_tree DISCOVERY_TIMEOUT 60)
  vyk_tests_wait_for_tree_check()
  # The whole binary once more in one process, in its own order, so that a test depending on what
  # an earlier one left (or failing because of it) shows; `ctest -L whole` runs these alone.
  add_test(NAME ${name}.whole COMMAND ${name})
  set(whole_labels whole ${T_LABELS})
  set_tests_properties(${name}.whole PROPERTIES TIMEOUT 2400 ENVIRONMENT VYK_HEADLESS=1 LABELS "${whole_labels}"
    RUN_SERIAL ${serial})
  if(T_LABELS)
    # The discovery script cannot carry a list-valued property, so labels are set by a script
    # that ctest runs after it, over the tests it found.
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${script}
      "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()

# vyk_library(NAME SOURCES ... [LIBS ...]): a shared library of the project.
function(vyk_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  # A call from a library to its own function binds at link time, not by a symbol look-up at each
  # start across every loaded library. Data are not bound so, so each piece of process-wide state
  # (a function's static, a class's static member) stays one object however many libraries use it.
  target_link_options(${name} PRIVATE LINKER:-Bsymbolic-functions)
  if(L_LIBS)
    target_link_libraries(${name} PUBLIC ${L_LIBS})
  endif()
endfunction()

# vyk_component(TARGET): TARGET is a component the programs create by ProgID; `vykwin /regserver`
# registers it in a user's machine folder (it reads the list from lib/vyk-components, written at
# the end of the top-level CMakeLists.txt).
function(vyk_component target)
  set_property(GLOBAL APPEND PROPERTY VYK_COMPONENTS ${target})
endfunction()

# vyk_register_server(TARGET [MACHINE folder] [TEST_ONLY]): after TARGET (an automation server
# library) is built, registers its classes in the machine folder (the build tree's,
# ${VYK_BUILD_MACHINE}, unless MACHINE names another), so a fresh build runs without a manual step.
# Unless TEST_ONLY, it is also a component of vyk_component's list.
function(vyk_register_server target)
  cmake_parse_arguments(R "TEST_ONLY" "MACHINE" "" ${ARGN})
  if(NOT R_TEST_ONLY)
    vyk_component(${target})
  endif()
  if(NOT R_MACHINE)
    set(R_MACHINE ${VYK_BUILD_MACHINE})
  endif()
  add_dependencies(${target} vykregsvr)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${R_MACHINE}
    COMMAND ${CMAKE_COMMAND} -E env VYK_HOME=${R_MACHINE} $<TARGET_FILE:vykregsvr> $<TARGET_FILE:${target}>
    COMMENT "Registering ${target} in ${R_MACHINE}"
    VERBATIM)
endfunction()

# vyk_fuzz(NAME SOURCES a.cpp ... [LIBS lib ...] CORPUS folder)
# A fuzz entry (LLVMFuzzerTestOneInput) over one reader. With the fuzz option it is a libFuzzer program
# (run it with a copy of CORPUS to fuzz); without it the same entry is linked with a driver that
# feeds it each file of CORPUS once. Either way the ctest test NAME_corpus runs every seed, so the
# corpus, and each crashing input added to it, is a regression test of every build.
function(vyk_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${F_LIBS} vyk_fuzz_support)
  if(fuzz)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_test(NAME ${name}_corpus COMMAND ${name} -runs=0 ${F_CORPUS})
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/platform/testing/fuzz_replay.cpp)
    add_test(NAME ${name}_corpus COMMAND ${name} ${F_CORPUS})
  endif()
  set_tests_properties(${name}_corpus PROPERTIES LABELS fault TIMEOUT 300)
  vyk_tests_wait_for_tree_check()
endfunction()
