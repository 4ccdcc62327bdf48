# libFuzzer targets of the readers of outside bytes. They are built with clang's libFuzzer
# (-fsanitize=fuzzer,address,undefined) beside the main build, compiling their sources directly, and
# are left out when clang is missing. Each has a short run among the tests; the `fuzz` target runs
# every one for ORX_FUZZ_SECONDS on a corpus of its own under fuzz-corpus/ of the build folder.

# A cross build leaves them out: they would be built for, and test, the build machine.
if(NOT CMAKE_CROSSCOMPILING)
  find_program(ORX_CLANGXX NAMES clang++ clang++-14)
endif()
set(ORX_FUZZ_SECONDS 60 CACHE STRING "How long the fuzz target runs each fuzzer, in seconds")
# What a fuzzer's build depends on besides its sources: any header of the program may be one of them.
file(GLOB_RECURSE ORX_FUZZ_HEADERS CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/src/*.hpp ${CMAKE_SOURCE_DIR}/tools/*.hpp)

# orx_fuzz_target(NAME SOURCE fuzzer.cpp SOURCES code.cpp... [FLAGS flag...] RUNS n MAX_LEN m)
# SOURCE is the fuzzer beside the calling CMakeLists.txt; SOURCES are the program's sources it needs,
# relative to the top of the repository; FLAGS are the compiler's and linker's flags of the outside
# libraries they use. A folder corpus/ beside the fuzzer holds its seed inputs.
function(orx_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "SOURCE;RUNS;MAX_LEN" "SOURCES;FLAGS")
  if(NOT ORX_CLANGXX)
    message(STATUS "clang++ not found or a cross build: the fuzzer ${name} is left out")
    return()
  endif()
  set(fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/${FUZZ_SOURCE})
  list(TRANSFORM FUZZ_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
  set(binary ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(
    OUTPUT ${binary}
    COMMAND ${ORX_CLANGXX} -std=c++20 -g -O1 -Wall -Wextra -Wpedantic -D_GLIBCXX_ASSERTIONS
            -fsanitize=fuzzer,address,undefined
            -I${CMAKE_SOURCE_DIR}/src -I${CMAKE_SOURCE_DIR} -I${CMAKE_BINARY_DIR}/generated
            ${fuzzer} ${FUZZ_SOURCES} ${FUZZ_FLAGS} -o ${binary}
    DEPENDS ${fuzzer} ${FUZZ_SOURCES} ${ORX_FUZZ_HEADERS}
    COMMENT "Building the fuzzer ${name}")
  add_custom_target(${name} ALL DEPENDS ${binary})

  # The short run starts from the seed files without writing new inputs anywhere.
  set(seeds "")
  set(seedFolder "")
  file(GLOB seedFiles CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/*)
  if(seedFiles)
    list(JOIN seedFiles "," seedList)
    set(seeds -seed_inputs=${seedList})
    set(seedFolder ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  endif()
  add_test(NAME ${name}_short COMMAND ${binary} -runs=${FUZZ_RUNS} -max_len=${FUZZ_MAX_LEN} -seed=1 ${seeds})
  set_tests_properties(${name}_short PROPERTIES TIMEOUT 300)

  # The long run grows the corpus in the build folder (the first folder named takes the new inputs).
  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  set(artifacts ${CMAKE_BINARY_DIR}/fuzz-artifacts/${name})
  set_property(GLOBAL APPEND PROPERTY ORX_FUZZ_LONG_RUNS
    COMMAND ${CMAKE_COMMAND} -E make_directory ${corpus} ${artifacts}
    COMMAND ${binary} -max_total_time=${ORX_FUZZ_SECONDS} -max_len=${FUZZ_MAX_LEN} -print_final_stats=1
            -artifact_prefix=${artifacts}/ ${corpus} ${seedFolder})
  set_property(GLOBAL APPEND PROPERTY ORX_FUZZ_NAMES ${name})
endfunction()

# The `fuzz` target: every fuzzer registered so far, one after the other.
function(orx_fuzz_long_run_target)
  get_property(runs GLOBAL PROPERTY ORX_FUZZ_LONG_RUNS)
  get_property(names GLOBAL PROPERTY ORX_FUZZ_NAMES)
  if(NOT names)
    return()
  endif()
  add_custom_target(fuzz ${runs} USES_TERMINAL COMMENT "Running every fuzzer for ${ORX_FUZZ_SECONDS} s")
  add_dependencies(fuzz ${names})
endfunction()
