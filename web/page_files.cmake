# SPDX-License-Identifier: MIT
# The names of the page's files, from page_files.txt, one a line on standard
# output in C-locale order: cmake -P web/page_files.cmake
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/page_files.txt lines)
set(names)
foreach(line IN LISTS lines)
  if(line MATCHES "^[^# ]")
    string(REGEX REPLACE " .*" "" name "${line}")
    list(APPEND names "${name}")
  endif()
endforeach()
list(SORT names)
foreach(name IN LISTS names)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${name}")
endforeach()
