# The child processes and X servers that the tests and the benchmarks start, the programs they find on
# PATH, and the loopback ports of the servers they start (included by both).
if(NOT TARGET orx_process_helpers)
  add_library(orx_process_helpers STATIC ${CMAKE_CURRENT_LIST_DIR}/ChildProcess.cpp
              ${CMAKE_CURRENT_LIST_DIR}/LoopbackPort.cpp
              ${CMAKE_CURRENT_LIST_DIR}/ProgramOnPath.cpp)
  target_include_directories(orx_process_helpers PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../..)
endif()
