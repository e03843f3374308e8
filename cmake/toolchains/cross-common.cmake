# SPDX-License-Identifier: MIT
# What every cross toolchain file here shares. The including file sets
# CMAKE_SYSTEM_NAME and CMAKE_SYSTEM_PROCESSOR, includes this file, and then
# sets CMAKE_CROSSCOMPILING_EMULATOR, through which test programs (and
# gtest_discover_tests) run. The target's triple and its C++ compiler are
# those of its line in .ci/targets.txt, the line whose toolchain column is
# the including file's name; this file sets from them
#   CMAKE_CXX_COMPILER       that compiler, and CMAKE_C_COMPILER beside it
#                            (gcc for g++: GoogleTest's build wants C too)
#   GRADOVERT_TARGET_ROOT    the cross libraries' root, /usr/TRIPLE
#   GRADOVERT_TARGET_TRIPLE  the triple, the prefix of the target's binutils
# Give -DCMAKE_FIND_ROOT_PATH=PREFIX for packages built for the target
# elsewhere (GoogleTest, say); the cross libraries' root is added to it.
get_filename_component(gradovert_toolchain ${CMAKE_PARENT_LIST_FILE} NAME_WE)
set(gradovert_targets ${CMAKE_CURRENT_LIST_DIR}/../../.ci/targets.txt)
file(STRINGS ${gradovert_targets} gradovert_target_lines)
set(gradovert_target_columns)
set(GRADOVERT_TARGET_TRIPLE)
foreach(line IN LISTS gradovert_target_lines)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  if(line MATCHES "^# name ")
    list(REMOVE_AT fields 0)
    set(gradovert_target_columns ${fields})
  elseif(NOT line MATCHES "^#" AND NOT line STREQUAL "")
    list(FIND gradovert_target_columns toolchain at)
    list(GET fields ${at} toolchain)
    if(toolchain STREQUAL gradovert_toolchain)
      list(FIND gradovert_target_columns triple at)
      list(GET fields ${at} GRADOVERT_TARGET_TRIPLE)
      list(FIND gradovert_target_columns compiler at)
      list(GET fields ${at} gradovert_target_compiler)
    endif()
  endif()
endforeach()
if(NOT GRADOVERT_TARGET_TRIPLE)
  message(FATAL_ERROR "${gradovert_targets} has no target whose toolchain is ${gradovert_toolchain}")
endif()
set(CMAKE_CXX_COMPILER ${gradovert_target_compiler})
string(REPLACE "g++" "gcc" CMAKE_C_COMPILER ${gradovert_target_compiler})
set(GRADOVERT_TARGET_ROOT /usr/${GRADOVERT_TARGET_TRIPLE})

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
