// SPDX-License-Identifier: MIT
// Preloaded into node by the gradovert launcher when SIGPIPE has its default
// action: the first write that fails with EPIPE (a pipe whose reader has
// gone) ends the process with status 141, 128 + SIGPIPE, which the launcher
// turns into the signal itself.
'use strict';
const fs = require('fs');
const writeSync = fs.writeSync;
fs.writeSync = function writeSyncOrEndOnEpipe(...args) {
  try {
    return writeSync.apply(this, args);
  } catch (e) {
    if (e.code === 'EPIPE') {
      process.exit(141);
    }
    throw e;
  }
};
