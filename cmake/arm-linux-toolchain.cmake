# Cross build for the console's ARM920T (ARMv4T, in ARM state), with an
# arm-linux GCC.
#
# As the README's console build uses it, in a folder of its own (a folder
# configured for another target, such as make test's build-arm, stops the
# configure at once):
#
#   cmake -S . -B build-gp2x -DCMAKE_BUILD_TYPE=Release \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-toolchain.cmake \
#         -DSTICKSCOPE_CROSS_PREFIX=/opt/gp2x/bin/arm-linux- \
#         -DSTICKSCOPE_SDK_DIR=/opt/gp2x \
#         -DSTICKSCOPE_CONSOLE=ON
#   cmake --build build-gp2x
#
# Programs are linked statically, so they need nothing of the console's own
# libraries.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(STICKSCOPE_CROSS_PREFIX "arm-linux-" CACHE STRING
    "Prefix of the cross compiler's commands, up to and including the last dash")
set(STICKSCOPE_SYSROOT "" CACHE PATH "The cross toolchain's sysroot, if it needs one given")
set(STICKSCOPE_SDK_DIR "" CACHE PATH
    "The console SDK: include/SDL, static libSDL, libSDL_image, libpng and libz in lib, bin/sdl-config")

set(CMAKE_CXX_COMPILER ${STICKSCOPE_CROSS_PREFIX}g++)
set(CMAKE_C_COMPILER ${STICKSCOPE_CROSS_PREFIX}gcc)
if(STICKSCOPE_SYSROOT)
    set(CMAKE_SYSROOT ${STICKSCOPE_SYSROOT})
endif()

set(CMAKE_C_FLAGS_INIT "-march=armv4t -marm")
set(CMAKE_CXX_FLAGS_INIT "-march=armv4t -marm")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_FIND_ROOT_PATH ${STICKSCOPE_SDK_DIR})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
