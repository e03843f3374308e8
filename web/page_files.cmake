# SPDX-License-Identifier: MIT
# The one reading of page_files.txt, the page's files: a line that starts
# with neither "#" nor a blank names a file, up to its first blank; the
# rest of the line says what it is, and other lines go on saying it.
#
#   include(page_files.cmake)   then gradovert_web_page_files(VAR): VAR is
#                               the list of the names, in C-locale order
#   cmake -P page_files.cmake   writes the names to standard output, one a
#                               line, in C-locale order (for the release and
#                               the tests)
# A name given twice stops both.

function(gradovert_web_page_files var)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/page_files.txt lines)
  set(names)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^# \t][^ \t]*)")
      set(name ${CMAKE_MATCH_1})
      list(FIND names ${name} index)
      if(NOT index EQUAL -1)
        message(FATAL_ERROR "page_files.txt names ${name} twice")
      endif()
      list(APPEND names ${name})
    endif()
  endforeach()
  list(SORT names COMPARE STRING)
  set(${var} ${names} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  gradovert_web_page_files(names)
  list(JOIN names "\n" text)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}" COMMAND_ERROR_IS_FATAL ANY)
endif()
