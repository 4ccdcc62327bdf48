# The packaging fixtures: a Release build of the sources, as `make deb` makes it, and its Debian
# package, for the install and package tests; with ORX_TOOLCHAIN_FILE the same for another
# architecture, as `make deb ARCH=...` makes it.
# cmake -DORX_SOURCE_DIR=... -DORX_BUILD_DIR=... [-DORX_TOOLCHAIN_FILE=... -DORX_CROSS_PACKAGES=...]
#       -P BuildReleasePackage.cmake
#
# A cross build that cannot be made here (no cross compiler, no qemu-user, the architecture's
# libraries missing: `make deps-ARCH` installs them) writes why to ORX_BUILD_DIR/skipped.txt, for the
# tests to skip with that reason, and succeeds.

set(configure "${CMAKE_COMMAND};-S;${ORX_SOURCE_DIR};-B;${ORX_BUILD_DIR};-DCMAKE_BUILD_TYPE=Release;-DORX_TESTS=OFF")
file(REMOVE ${ORX_BUILD_DIR}/skipped.txt)
if(ORX_TOOLCHAIN_FILE)
  include(${ORX_TOOLCHAIN_FILE})  # ORX_DEBIAN_ARCH, ORX_GNU_TRIPLET, ORX_QEMU
  set(missing)
  foreach(program ${ORX_GNU_TRIPLET}-g++ ${ORX_QEMU})
    find_program(found_${program} ${program})
    if(NOT found_${program})
      list(APPEND missing "the program ${program}")
    endif()
  endforeach()
  foreach(package IN LISTS ORX_CROSS_PACKAGES)
    execute_process(COMMAND dpkg-query -W -f=\${Status} ${package}:${ORX_DEBIAN_ARCH}
                    OUTPUT_VARIABLE status ERROR_QUIET)
    if(NOT status MATCHES "install ok installed")
      list(APPEND missing "the package ${package}:${ORX_DEBIAN_ARCH}")
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    file(WRITE ${ORX_BUILD_DIR}/skipped.txt
         "no ${ORX_DEBIAN_ARCH} build here: missing ${missing} (make deps-${ORX_DEBIAN_ARCH} installs them)")
    return()
  endif()
  list(APPEND configure "-DCMAKE_TOOLCHAIN_FILE=${ORX_TOOLCHAIN_FILE}")
endif()

cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
foreach(step
    "${configure}"
    "${CMAKE_COMMAND};--build;${ORX_BUILD_DIR};-j;${cores}"
    "cpack;-G;DEB;--config;${ORX_BUILD_DIR}/CPackConfig.cmake;-B;${ORX_BUILD_DIR}")
  execute_process(COMMAND ${step} RESULT_VARIABLE failed)
  if(failed)
    list(JOIN step " " shown)
    message(FATAL_ERROR "failed: ${shown}")
  endif()
endforeach()
