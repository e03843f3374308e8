# SPDX-License-Identifier: MIT
# What every cross toolchain file here shares. The including file sets
#   CMAKE_SYSTEM_NAME, CMAKE_SYSTEM_PROCESSOR,
#   GRADOVERT_CROSS_PREFIX   the compilers' prefix (e.g. arm-linux-gnueabihf-)
#   GRADOVERT_CROSS_SUFFIX   what follows gcc and g++ (e.g. -posix), may be empty
#   GRADOVERT_TARGET_ROOT    the cross libraries' root (e.g. /usr/arm-linux-gnueabihf)
# and then CMAKE_CROSSCOMPILING_EMULATOR, through which test programs (and
# gtest_discover_tests) run.
# Give -DCMAKE_FIND_ROOT_PATH=PREFIX for packages built for the target
# elsewhere (GoogleTest, say); the cross libraries' root is added to it.
set(CMAKE_C_COMPILER ${GRADOVERT_CROSS_PREFIX}gcc${GRADOVERT_CROSS_SUFFIX})
set(CMAKE_CXX_COMPILER ${GRADOVERT_CROSS_PREFIX}g++${GRADOVERT_CROSS_SUFFIX})

list(APPEND CMAKE_FIND_ROOT_PATH ${GRADOVERT_TARGET_ROOT})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# fast_float is header-only and the same for every architecture: its host
# package is used (the build copies the headers alone, see CMakeLists.txt).
if(NOT DEFINED FastFloat_DIR AND EXISTS /usr/lib/cmake/FastFloat/FastFloatConfig.cmake)
  set(FastFloat_DIR /usr/lib/cmake/FastFloat CACHE PATH "fast_float's package config")
endif()
