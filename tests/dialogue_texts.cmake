# SPDX-License-Identifier: MIT
# Writes dialogue_texts.h, the dialogue's texts as C string literals for the
# C++ tests, the fuzz targets and the C floor of the benchmarks, from
# dialogue_texts.json beside this file; CMake configures again when that file
# changes. Defines the target gradovert_dialogue_texts, whose include folder
# holds the header.
include_guard(GLOBAL)

set(gradovert_texts_json ${CMAKE_CURRENT_LIST_DIR}/dialogue_texts.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${gradovert_texts_json})
file(READ ${gradovert_texts_json} gradovert_texts)

# A text of the file as one C string literal. The texts are plain ASCII:
# printable characters, tabs and line breaks only.
function(gradovert_text_literal out)
  string(JSON text GET "${gradovert_texts}" ${ARGN})
  string(REGEX MATCH "[^\t\n -~]" odd "${text}")
  if(NOT odd STREQUAL "")
    message(FATAL_ERROR "${gradovert_texts_json}: ${ARGN} holds a character other than "
                        "printable ASCII, a tab or a line break")
  endif()
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "?" "\\?" text "${text}")  # no trigraphs
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

foreach(key greeting credit menu invalid_choice fahrenheit_prompt celsius_prompt celsius_label
            fahrenheit_label continue_question)
  gradovert_text_literal(gradovert_text_${key} ${key})
endforeach()
# The banner's rows, one initialiser each, on lines of their own.
string(JSON gradovert_banner_rows LENGTH "${gradovert_texts}" banner)
set(gradovert_text_banner "")
math(EXPR last "${gradovert_banner_rows} - 1")
foreach(row RANGE ${last})
  gradovert_text_literal(literal banner ${row})
  string(APPEND gradovert_text_banner "\\\n    ${literal},")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/dialogue_texts.h.in
               ${PROJECT_BINARY_DIR}/dialogue_texts/dialogue_texts.h @ONLY)
add_library(gradovert_dialogue_texts INTERFACE)
target_include_directories(gradovert_dialogue_texts INTERFACE ${PROJECT_BINARY_DIR}/dialogue_texts)
