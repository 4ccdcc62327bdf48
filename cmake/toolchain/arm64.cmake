# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain/arm64.cmake: 64-bit ARM (Raspberry Pi 3, 4, 5).
set(ORX_DEBIAN_ARCH arm64)
set(ORX_GNU_TRIPLET aarch64-linux-gnu)
set(ORX_PROCESSOR aarch64)
set(ORX_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
