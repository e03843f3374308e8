// SPDX-License-Identifier: MIT
// The program's standard streams on the page's terminal, for em++
// --js-library: these replace the WASI calls that the C library makes.
//
// A read of standard input waits, as on a terminal, until the line
// discipline has a line (or the end of input) for it; Asyncify unwinds the
// program meanwhile, so the page goes on. The page hands in the terminal
// as Module.terminal: {write(bytes), read(size, done)}.
//
// What the program writes to standard output and standard error between two
// reads reaches the terminal as one write, when the program next reads or
// when it exits: the welcome screen is a write for each of its lines, and
// xterm.js parses and draws one write at once, where under a slow CPU it
// spreads many over several frames.
mergeInto(LibraryManager.library, {
  $terminalOutput: [],
  $terminalFlush__deps: ['$terminalOutput'],
  $terminalFlush: function () {
    if (terminalOutput.length === 0) {
      return;
    }
    var size = 0;
    for (var i = 0; i < terminalOutput.length; i++) {
      size += terminalOutput[i].length;
    }
    var bytes = new Uint8Array(size);
    var at = 0;
    for (var i = 0; i < terminalOutput.length; i++) {
      bytes.set(terminalOutput[i], at);
      at += terminalOutput[i].length;
    }
    terminalOutput.length = 0;
    Module['terminal'].write(bytes);
  },
  // The last of the output goes before the page learns of the exit.
  $terminalFlush__postset:
    'var terminalOnExit = Module["onExit"];' +
    'Module["onExit"] = function (code) { terminalFlush(); if (terminalOnExit) terminalOnExit(code); };',

  // Emscripten's own flush at exit of what the C library still holds stays.
  fd_write__deps: ['$flush_NO_FILESYSTEM', '$terminalOutput', '$terminalFlush'],
  fd_write: function (fd, iov, iovcnt, pnum) {
    if (fd !== 1 && fd !== 2) {
      return 8; // EBADF
    }
    var written = 0;
    for (var i = 0; i < iovcnt; i++) {
      var ptr = HEAPU32[(iov >> 2) + 2 * i];
      var len = HEAPU32[(iov >> 2) + 2 * i + 1];
      if (len > 0) {
        terminalOutput.push(HEAPU8.slice(ptr, ptr + len));
      }
      written += len;
    }
    HEAPU32[pnum >> 2] = written;
    return 0;
  },

  fd_read__deps: ['$terminalFlush'],
  fd_read: function (fd, iov, iovcnt, pnum) {
    if (fd !== 0) {
      return 8; // EBADF
    }
    terminalFlush();
    return Asyncify.handleSleep(function (wakeUp) {
      var size = 0;
      for (var i = 0; i < iovcnt; i++) {
        size += HEAPU32[(iov >> 2) + 2 * i + 1];
      }
      if (size === 0) {
        HEAPU32[pnum >> 2] = 0;
        wakeUp(0);
        return;
      }
      Module['terminal'].read(size, function (bytes) {
        // Spread over the buffers in order, as readv does.
        var at = 0;
        for (var i = 0; i < iovcnt && at < bytes.length; i++) {
          var ptr = HEAPU32[(iov >> 2) + 2 * i];
          var len = Math.min(HEAPU32[(iov >> 2) + 2 * i + 1], bytes.length - at);
          HEAPU8.set(bytes.subarray(at, at + len), ptr);
          at += len;
        }
        HEAPU32[pnum >> 2] = at;
        try {
          wakeUp(0);
        } catch (e) {
          // exit() ends the program by throwing ExitStatus out of the
          // resumed program; the page has learnt of it through onExit.
          if (!(e instanceof ExitStatus)) {
            throw e;
          }
        }
      });
    });
  },
});
