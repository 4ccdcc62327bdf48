# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain/armhf.cmake: 32-bit ARM with hardware floating point
# (Raspberry Pi OS 32-bit, Raspberry Pi 2 and later).
set(ORX_DEBIAN_ARCH armhf)
set(ORX_GNU_TRIPLET arm-linux-gnueabihf)
set(ORX_PROCESSOR arm)
set(ORX_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
