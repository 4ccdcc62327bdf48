# Cross-building on Debian for another architecture of Debian: the cross compilers of
# crossbuild-essential-ARCH, and the -dev packages of ARCH installed beside the build machine's own
# (multiarch: their libraries in /usr/lib/TRIPLET, their headers in /usr/include and
# /usr/include/TRIPLET). The including file sets ORX_DEBIAN_ARCH, ORX_GNU_TRIPLET, ORX_PROCESSOR and
# ORX_QEMU.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${ORX_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${ORX_GNU_TRIPLET})
set(CMAKE_C_COMPILER ${ORX_GNU_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ORX_GNU_TRIPLET}-g++)

# Libraries and headers of the target architecture only; the build's tools (gzip, cpack) are the
# build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${ORX_GNU_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config reads the .pc files of the target architecture, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${ORX_GNU_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The tests and the programs the build runs go through qemu-user; the target's libraries are where
# multiarch put them, and its loader in /lib.
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORX_QEMU})

# The Debian package's Architecture field, and the libraries dpkg-shlibdeps looks the Depends up in.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ORX_DEBIAN_ARCH})
