# SPDX-License-Identifier: MIT
# Writes the page's service worker: BUILD and FILES, then the worker's text.
#   cmake -DDIR=<the built page's folder> -DFILES=<name;name;...>
#         -DSOURCE=<the worker's text> -DOUTPUT=<file> -P service_worker.cmake
# FILES are the files the worker keeps, each hashed here as DIR has it. BUILD
# is the first 16 hex digits of the SHA-256 of the list of names and hashes
# and of SOURCE's own hash: a worker whose text alone differs (its source, or
# the minifier that made it from web/service_worker.js) is another build,
# with a cache of its own. The build gives SOURCE minified already; the line
# written before it is as terser writes it, so OUTPUT is the page's file.
set(list "")
set(entries "")
foreach(name IN LISTS FILES)
  file(SHA256 "${DIR}/${name}" hash)
  string(APPEND list "${name} ${hash}\n")
  if(entries)
    string(APPEND entries ",")
  endif()
  string(APPEND entries "[\"${name}\",\"${hash}\"]")
endforeach()
file(SHA256 "${SOURCE}" worker_hash)
string(APPEND list "worker ${worker_hash}\n")
string(SHA256 build "${list}")
string(SUBSTRING "${build}" 0 16 build)
file(READ "${SOURCE}" worker)
file(WRITE "${OUTPUT}.tmp" "const BUILD=\"${build}\",FILES=[${entries}];\n${worker}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
