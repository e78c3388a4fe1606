# The desktop program and its tests for 32-bit ARM, against Debian's armel
# SDL 1.2 and SDL_image unpacked into a sysroot (scripts/make-armel-sysroot),
# with Debian's arm-linux-gnueabi compiler and C library. Programs run under
# qemu-arm, which finds the sysroot's libraries.
#
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/armel-desktop-toolchain.cmake \
#         -DSTICKSCOPE_ARMEL_SYSROOT=build-arm/sysroot

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(STICKSCOPE_ARMEL_SYSROOT "" CACHE PATH "Debian's armel packages, unpacked")
if(NOT STICKSCOPE_ARMEL_SYSROOT)
    message(FATAL_ERROR "set STICKSCOPE_ARMEL_SYSROOT to the unpacked armel packages")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STICKSCOPE_ARMEL_SYSROOT)
get_filename_component(sysroot ${STICKSCOPE_ARMEL_SYSROOT} ABSOLUTE)
set(triplet arm-linux-gnueabi)

set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
set(CMAKE_C_FLAGS_INIT "-march=armv4t -marm")
set(CMAKE_CXX_FLAGS_INIT "-march=armv4t -marm")

# The sysroot's libraries need others of its own when linking: bookworm keeps
# some in /lib, and PulseAudio has a folder of its own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "")
foreach(dir usr/lib/${triplet} lib/${triplet} usr/lib/${triplet}/pulseaudio)
    string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,-rpath-link,${sysroot}/${dir}")
endforeach()

set(CMAKE_FIND_ROOT_PATH ${sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_SYSROOT_DIR} ${sysroot})
set(ENV{PKG_CONFIG_LIBDIR} ${sysroot}/usr/lib/${triplet}/pkgconfig:${sysroot}/usr/share/pkgconfig)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${sysroot})
