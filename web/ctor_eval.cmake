# SPDX-License-Identifier: MIT
# Runs the program's static constructors at build time: the C++ library's
# standard streams and their locale, the C library's environment, the
# allocator's first blocks. binaryen's wasm-ctor-eval runs them on the linked
# module and writes the memory and globals they leave into it, so that a
# visitor's start has nothing left to construct (the constructors' export
# stays, a function that does nothing, since gradovert.js calls it).
#   cmake -DINPUT=<linked .wasm> -DJS=<linked .js> -DOUTPUT=<.wasm>
#         -DWORK=<a prefix for the steps' own files, outside the page>
#         -DCTOR_EVAL=<wasm-ctor-eval> -DWASM_DIS=<wasm-dis> -DWASM_AS=<wasm-as>
#         -DWASM_OPT=<wasm-opt> -P ctor_eval.cmake
#
# The environment's constructor asks the page for its variables (WASI's
# environ_sizes_get and environ_get); with --ignore-external-input
# wasm-ctor-eval answers that there are none, which is all the program
# would have read (it reads no variable), but it knows those calls only by
# their WASI names: Emscripten's link has given every import a short one,
# which JS's table of imports (`asmLibraryArg`) names. The two are given
# their WASI names back for the run; once the environment is in the
# module's memory nothing calls them, and they are gone from its imports.
# Every constructor must be run here: one that cannot be (a call to another
# of the page's functions) stops the build. Then wasm-opt -Oz drops the
# constructors' code, which nothing calls any more.
file(READ "${JS}" js)
foreach(call environ_sizes_get environ_get)
  if(NOT js MATCHES "\"([A-Za-z0-9_$]+)\":_${call}[,}]")
    message(FATAL_ERROR "ctor_eval: ${JS} has no import for ${call}")
  endif()
  set(import_${call} "${CMAKE_MATCH_1}")
endforeach()
if(NOT js MATCHES "addOnInit\\(Module\\[\"asm\"\\]\\[\"([A-Za-z0-9_$]+)\"\\]\\)")
  message(FATAL_ERROR "ctor_eval: ${JS} names no constructors' export")
endif()
set(ctors "${CMAKE_MATCH_1}")

set(work "${WORK}")
execute_process(COMMAND "${WASM_DIS}" "${INPUT}" -o "${work}.wat" COMMAND_ERROR_IS_FATAL ANY)
file(READ "${work}.wat" wat)
foreach(call environ_sizes_get environ_get)
  set(short "(import \"a\" \"${import_${call}}\" (func ")
  string(FIND "${wat}" "${short}" at)
  if(at LESS 0)
    message(FATAL_ERROR "ctor_eval: ${INPUT} does not import ${call} as a.${import_${call}}")
  endif()
  string(REPLACE "${short}" "(import \"wasi_snapshot_preview1\" \"${call}\" (func " wat "${wat}")
endforeach()
file(WRITE "${work}.wat" "${wat}")
execute_process(COMMAND "${WASM_AS}" "${work}.wat" -o "${work}.named.wasm" COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND "${CTOR_EVAL}" "${work}.named.wasm" --ctors=${ctors} --kept-exports=${ctors} --ignore-external-input
          -o "${work}.evaluated.wasm"
  OUTPUT_VARIABLE said ERROR_VARIABLE said_too COMMAND_ERROR_IS_FATAL ANY)
if(NOT "${said}${said_too}" MATCHES "success on ${ctors}\\.")
  message(FATAL_ERROR "ctor_eval: not every constructor could be run at build time:\n${said}${said_too}")
endif()
execute_process(COMMAND "${WASM_DIS}" "${work}.evaluated.wasm" -o "${work}.wat" COMMAND_ERROR_IS_FATAL ANY)
file(READ "${work}.wat" wat)
if(wat MATCHES "\"wasi_snapshot_preview1\"")
  message(FATAL_ERROR "ctor_eval: the module still imports the environment after its constructors ran")
endif()
execute_process(COMMAND "${WASM_OPT}" -Oz "${work}.evaluated.wasm" -o "${work}.optimized.wasm" COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${work}.optimized.wasm" "${OUTPUT}")
file(REMOVE "${work}.wat" "${work}.named.wasm" "${work}.evaluated.wasm" "${work}.optimized.wasm")
