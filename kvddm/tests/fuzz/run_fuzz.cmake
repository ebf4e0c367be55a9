# Builds the CDSSChain fuzz target with clang in its own build tree and runs it for a bounded time.
# Arguments (-D): SOURCE_DIR, FUZZ_DIR (the clang build tree), CORPUS (seed folder), SECONDS.
# Without clang on the machine it prints the skip text the test watches for and ends.
find_program(CLANGXX clang++)
find_program(CLANGC clang)
if(NOT CLANGXX OR NOT CLANGC)
  message("clang is not installed: the fuzz run is skipped")
  return()
endif()

# Configured each run, so a tree made with other options (an older layout of the fuzz build) is
# brought to these before it is built. Its units are compiled a batch at a time (VYK_UNITY), which
# takes the compiler about 60% of the time of one unit at a time.
set(new_tree -G Ninja -DCMAKE_C_COMPILER=${CLANGC} -DCMAKE_CXX_COMPILER=${CLANGXX})
if(EXISTS ${FUZZ_DIR}/CMakeCache.txt)
  set(new_tree)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${FUZZ_DIR} ${new_tree}
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1
    -DVYK_WERROR=OFF -DVYK_BENCH=OFF -Dfuzz=ON -DVYK_UNITY=ON
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the clang build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${FUZZ_DIR} --target kvddm_fuzz -j3 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the fuzz target failed")
endif()

# A fresh working corpus each run, seeded from the source tree; findings land in FUZZ_DIR.
set(work ${FUZZ_DIR}/corpus)
file(REMOVE_RECURSE ${work})
file(COPY ${CORPUS}/ DESTINATION ${work})
execute_process(
  COMMAND ${FUZZ_DIR}/bin/kvddm_fuzz -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
    -max_len=70000 -artifact_prefix=${FUZZ_DIR}/ -print_final_stats=1 ${work}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the fuzz target found a fault (exit ${rc}); see the artifact in ${FUZZ_DIR}")
endif()
