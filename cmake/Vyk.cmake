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

# vyk_trim_test_checks(TARGET): the null and alignment checks of the undefined-behaviour sanitizer
# are left out of a test's own units. They weigh on every member access and reference of the tests'
# assertion-heavy code (a sanitized test unit compiles in about 70% of the time without them); a null
# dereference still ends the test through the address sanitizer, and the product's units, which the
# tests exercise, keep every check.
function(vyk_trim_test_checks target)
  if(VYK_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=null,alignment)
  endif()
endfunction()

# vyk_test(NAME SOURCES a.cpp ... LIBS lib ... [LABELS process peer ...] [SERIAL] [ONCE Suite.Test ...])
# One GoogleTest executable; each test becomes a ctest test with the given labels. SERIAL: its
# tests run while no other test runs (a window manager's timing that a loaded machine upsets).
# ONCE: tests that cost minutes of processor time each; they run in their own process only, with
# the leak checker's scan, and the whole run leaves them out.
# Every test runs with a fresh machine folder made by the test fixture, never the user's;
# the source and build trees are compiled into vyk_testing (SourceDir, BuildDir).
function(vyk_test name)
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS;LABELS;ONCE" ${ARGN})
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES VYK_TEST ON)
  target_link_libraries(${name} PRIVATE ${T_LIBS} vyk_testing GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  vyk_trim_test_checks(${name})
  # No test shows windows unless it starts its own display and asks for them.
  gtest_discover_tests(${name} TEST_LIST ${name}_TESTS PROPERTIES TIMEOUT 300 ENVIRONMENT VYK_HEADLESS=1
    RUN_SERIAL ${serial} FIXTURES_REQUIRED build_tree DISCOVERY_TIMEOUT 60)
  vyk_tests_wait_for_tree_check()
  # The whole binary once more in one process, in its own order, so that a test depending on what
  # an earlier one left (or failing because of it) shows; `ctest -L whole` runs these alone.
  if(T_ONCE)
    list(JOIN T_ONCE ":" once)
    add_test(NAME ${name}.whole COMMAND ${name} --gtest_filter=-${once})
  else()
    add_test(NAME ${name}.whole COMMAND ${name})
  endif()
  set(whole_labels whole ${T_LABELS})
  # ctest -j starts the costliest tests first; a fresh tree has no timings yet, so the whole runs,
  # the longest single tests, are costed by their size and no longer start last and end last.
  list(LENGTH T_SOURCES units)
  math(EXPR cost "${units} * 10")
  set_tests_properties(${name}.whole PROPERTIES TIMEOUT 2400 ENVIRONMENT VYK_HEADLESS=1 LABELS "${whole_labels}"
    RUN_SERIAL ${serial} COST ${cost})
  # The discovery script cannot carry a list-valued property, so labels and the environment are
  # set by a script that ctest runs after it, over the tests it found.
  set(properties)
  if(T_LABELS)
    string(APPEND properties " LABELS \"${T_LABELS}\"")
  endif()
  if(VYK_SANITIZE)
    # The leak checker's scan as a sanitized process ends costs a test of the big binaries more
    # than the test itself (a fifth of a second of a 300 MB image); the whole run above covers
    # every test and every program it starts with the scan, so the one-test runs go without it.
    string(APPEND properties " ENVIRONMENT \"VYK_HEADLESS=1;ASAN_OPTIONS=detect_leaks=0\"")
  endif()
  if(properties OR T_ONCE)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    set(text "if(${name}_TESTS)\n")
    if(properties)
      string(APPEND text "  set_tests_properties(\${${name}_TESTS} PROPERTIES${properties})\n")
    endif()
    foreach(test IN LISTS T_ONCE)
      # A ctest script runs under old policies: no IN_LIST. Environment entries add up there,
      # the last of a name winning, so the scan is turned on again rather than left unset.
      string(APPEND text "  list(FIND ${name}_TESTS \"${test}\" found)\n  if(found GREATER -1)\n"
        "    set_tests_properties(\"${test}\" PROPERTIES ENVIRONMENT ASAN_OPTIONS=detect_leaks=1)\n"
        "  else()\n    message(FATAL_ERROR \"${name} has no test ${test}\")\n  endif()\n")
    endforeach()
    string(APPEND text "endif()\n")
    file(WRITE ${script} "${text}")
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

# vyk_precompile_headers(): called once every folder has declared its targets. Each C++ target of
# the project reuses one of three precompiled headers (the common standard headers for libraries and
# for programs, and those with the test framework for vyk_test's executables), so a fresh build
# parses them three times instead of once per unit; a target whose flags differ from its kind's
# (a program linking Qt, which compiles programs position-independent) keeps parsing them, as does a
# target with the property VYK_PCH set to OFF. Off by default where a compiler launcher (ccache) is
# set: a cached unit costs nothing to compile, while one built over a precompiled header is cached
# only with loosened settings and, as the header embeds the build tree's path, never across trees.
function(vyk_precompile_headers)
  set(pch ${CMAKE_SOURCE_DIR}/cmake/pch)
  add_library(vyk_pch_library OBJECT ${pch}/donor.cpp)
  target_precompile_headers(vyk_pch_library PRIVATE ${pch}/std.h)
  foreach(donor vyk_pch_program vyk_pch_test)
    add_library(${donor} OBJECT ${pch}/donor.cpp)
    # Compiled as the programs' units are, so their units can use its header.
    set_target_properties(${donor} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${donor} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  endforeach()
  target_precompile_headers(vyk_pch_program PRIVATE ${pch}/std.h)
  target_link_libraries(vyk_pch_test PRIVATE GTest::gtest)
  vyk_trim_test_checks(vyk_pch_test)
  target_precompile_headers(vyk_pch_test PRIVATE ${pch}/test.h)

  vyk_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(sources ${target} SOURCES)
    get_target_property(wanted ${target} VYK_PCH)
    if(target MATCHES "^vyk_pch_" OR NOT sources MATCHES "\\.cpp" OR wanted STREQUAL "OFF")
      continue()
    endif()
    if(type STREQUAL "EXECUTABLE")
      vyk_links_qt(${target} qt)
      if(qt)
        continue()
      endif()
      get_target_property(test ${target} VYK_TEST)
      if(test)
        set(donor vyk_pch_test)
      else()
        set(donor vyk_pch_program)
      endif()
    elseif(type MATCHES "^(SHARED|STATIC|MODULE|OBJECT)_LIBRARY$")
      set(donor vyk_pch_library)
    else()
      continue()
    endif()
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endforeach()
endfunction()

# vyk_targets_below(DIR OUT): every target declared in DIR and the folders below it.
function(vyk_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    vyk_targets_below(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# vyk_link_tests_at_fixed_addresses(): called once every folder has declared its targets. A test
# executable is linked as a program at a fixed address (not position independent) unless Qt reaches
# its link line (Qt's own code asks position independence of every program that uses it): a
# sanitized test binary's hundreds of megabytes of data then need no relocation as it starts, and
# each of the suite's thousands of test processes starts in about two thirds of the time.
function(vyk_link_tests_at_fixed_addresses)
  vyk_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(test ${target} VYK_TEST)
    if(NOT test)
      continue()
    endif()
    vyk_links_qt(${target} qt ON_ITS_LINE)
    if(NOT qt)
      target_link_options(${target} PRIVATE -no-pie)
    endif()
  endforeach()
endfunction()

# vyk_links_qt(TARGET OUT [ON_ITS_LINE]): whether TARGET links a Qt library, directly or through the
# libraries it links; with ON_ITS_LINE, only where Qt reaches TARGET's own link line (a shared library
# that links Qt privately keeps it to itself).
function(vyk_links_qt target out)
  set(own_line FALSE)
  if(ARGV2 STREQUAL "ON_ITS_LINE")
    set(own_line TRUE)
  endif()
  set(pending ${target})
  set(seen)
  while(pending)
    list(POP_FRONT pending current)
    # Qt's imported targets are seen only in the folders that looked Qt up, so the name tells.
    if(current MATCHES "^Qt[0-9]*::")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    set(links ${interface})
    get_target_property(imported ${current} IMPORTED)
    get_target_property(type ${current} TYPE)
    set(private_too TRUE)
    if(own_line AND NOT current STREQUAL target AND type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      set(private_too FALSE)
    endif()
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY" AND private_too)
      get_target_property(direct ${current} LINK_LIBRARIES)
      list(APPEND links ${direct})
    endif()
    foreach(link IN LISTS links)
      if(link AND NOT link MATCHES "NOTFOUND$")
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# vyk_compile_apart(): with VYK_UNITY, the units named in cmake/unity_apart.txt (one path from the
# source root a line) are compiled on their own, outside their target's batches: each declares, in
# its anonymous namespace or through a using-declaration, a name another unit of its target declares
# too. One batch cannot hold the same helper twice, and two of one name with different parameters
# would become one overload set, a call of one unit then reaching the other's. The first kind fails
# only a build with VYK_UNITY on (a fresh clone's, CI's): configure one with -DVYK_UNITY=ON to see
# it, then rename the helper or add the unit here.
function(vyk_compile_apart)
  set(list ${CMAKE_SOURCE_DIR}/cmake/unity_apart.txt)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(STRINGS ${list} lines REGEX "^[^#]")
  set(apart)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND apart ${CMAKE_SOURCE_DIR}/${line})
  endforeach()
  vyk_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    if(NOT sources)
      continue()
    endif()
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
      if(path IN_LIST apart)
        set_source_files_properties(${path} TARGET_DIRECTORY ${target}
          PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
