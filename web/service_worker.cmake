# SPDX-License-Identifier: MIT
# Writes the page's service worker: BUILD and FILES, then web/service_worker.js.
#   cmake -DDIR=<the built page's folder> -DFILES=<name;name;...>
#         -DSOURCE=<web/service_worker.js> -DOUTPUT=<file> -P service_worker.cmake
# FILES are the files the worker keeps, each hashed here as DIR has it; BUILD
# is the first 16 hex digits of the SHA-256 of the list of names and hashes.
set(list "")
set(entries "")
foreach(name IN LISTS FILES)
  file(SHA256 "${DIR}/${name}" hash)
  string(APPEND list "${name} ${hash}\n")
  string(APPEND entries "  [\"${name}\", \"${hash}\"],\n")
endforeach()
string(SHA256 build "${list}")
string(SUBSTRING "${build}" 0 16 build)
file(READ "${SOURCE}" worker)
file(WRITE "${OUTPUT}.tmp" "// Made by the build from service_worker.cmake and service_worker.js.\nconst BUILD = \"${build}\";\nconst FILES = [\n${entries}];\n\n${worker}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
