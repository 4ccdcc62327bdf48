# The packaging fixture: a Release build of the sources, as `make deb` makes it, and its Debian
# package, for the install and package tests.
# cmake -DORX_SOURCE_DIR=... -DORX_BUILD_DIR=... -P BuildReleasePackage.cmake

cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
foreach(step
    "${CMAKE_COMMAND};-S;${ORX_SOURCE_DIR};-B;${ORX_BUILD_DIR};-DCMAKE_BUILD_TYPE=Release;-DORX_TESTS=OFF"
    "${CMAKE_COMMAND};--build;${ORX_BUILD_DIR};-j;${cores}"
    "cpack;-G;DEB;--config;${ORX_BUILD_DIR}/CPackConfig.cmake;-B;${ORX_BUILD_DIR}")
  execute_process(COMMAND ${step} RESULT_VARIABLE failed)
  if(failed)
    list(JOIN step " " shown)
    message(FATAL_ERROR "failed: ${shown}")
  endif()
endforeach()
