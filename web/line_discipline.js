// SPDX-License-Identifier: MIT
// The terminal's line discipline, in front of the program as a pseudo-terminal
// in canonical mode gives it (Linux's defaults: ICRNL, OPOST ONLCR, ICANON,
// ECHO ECHOE ECHOK ECHOKE ECHOCTL, ISIG, IEXTEN):
//
//   - what is typed is echoed and kept in an edit line; Enter (CR, taken as a
//     line feed) hands the line with its line feed to the program;
//   - Backspace (DEL) erases one character, Ctrl-W a word, Ctrl-U the line;
//     Ctrl-R writes the line again and Ctrl-V takes the next key literally;
//   - Ctrl-D hands the line over without a line feed, and on an empty line it
//     is the end of input: that read returns 0 bytes;
//   - Ctrl-C and Ctrl-\ are echoed, throw away what was typed and are
//     reported as the signal a pty sends (SIGINT, SIGQUIT); Ctrl-Z is echoed
//     and throws it away as well, with no job control to stop anything;
//   - other control characters are passed on and echoed as ^X;
//   - the program's line feeds are written as CR LF.
//
// Like Linux's n_tty, input waiting for the program is bounded: the typed
// lines not yet read and the edit line hold at most 4096 bytes. When an edit
// line alone fills that, every further character is still echoed but takes
// the place of its last one, so a line of a million digits reaches the program
// as its first 4095 digits and the line feed. When finished lines fill it, the
// rest of the keys waits until the program has read (at most HELD_LIMIT
// characters of them; what comes beyond is dropped).
//
// No flow control: Ctrl-S and Ctrl-Q are taken and do nothing.

// Linux's N_TTY_BUF_SIZE.
const BUFFER_SIZE = 4096;
const HELD_LIMIT = 1 << 20;

const CR = 0x0d;
const LF = 0x0a;
const TAB = 0x09;
const VEOF = 0x04; // Ctrl-D
const VERASE = 0x7f; // Backspace
const VKILL = 0x15; // Ctrl-U
const VWERASE = 0x17; // Ctrl-W
const VREPRINT = 0x12; // Ctrl-R
const VLNEXT = 0x16; // Ctrl-V
const VINTR = 0x03; // Ctrl-C
const VQUIT = 0x1c; // Ctrl-backslash
const VSUSP = 0x1a; // Ctrl-Z
const VSTART = 0x11; // Ctrl-Q
const VSTOP = 0x13; // Ctrl-S

const encoder = new TextEncoder();

function isControl(code) {
  return code < 0x20 || code === 0x7f;
}

function isWordCharacter(code) {
  return (
    (code >= 0x30 && code <= 0x39) ||
    (code >= 0x41 && code <= 0x5a) ||
    (code >= 0x61 && code <= 0x7a) ||
    code === 0x5f
  );
}

// How a control character is echoed: ^@ ... ^_, and ^? for DEL.
function controlEcho(code) {
  return "^" + String.fromCharCode(code ^ 0x40);
}

export class LineDiscipline {
  // `show(text)` writes to the terminal; `signal(name)` reports Ctrl-C and
  // Ctrl-\ ("SIGINT", "SIGQUIT").
  constructor(show, signal) {
    this.show = show;
    this.signal = signal;
    this.column = 0; // the terminal's cursor column, as the output left it
    this.lineColumn = 0; // the column where the edit line began
    this.line = []; // the edit line: one entry per character typed
    this.lineBytes = 0;
    this.ready = []; // finished lines not yet read (a Uint8Array each)
    this.readyBytes = 0;
    this.held = ""; // keys waiting for room
    this.literalNext = false;
    this.reader = null; // the program's pending read: {size, done}
  }

  // -- From the program ------------------------------------------------------

  // The program's output bytes, with each line feed written as CR LF.
  output(bytes) {
    let feeds = 0;
    for (const b of bytes) {
      if (b === LF) {
        feeds++;
      }
    }
    const shown = new Uint8Array(bytes.length + feeds);
    let at = 0;
    for (const b of bytes) {
      if (b === LF) {
        shown[at++] = CR;
        this.column = 0;
      } else {
        this.advance(b);
      }
      shown[at++] = b;
    }
    this.show(shown);
  }

  // The column after a byte written at the current one.
  advance(b) {
    if (b === CR) {
      this.column = 0;
    } else if (b === TAB) {
      this.column = (this.column | 7) + 1;
    } else if (b === 0x08) {
      this.column = Math.max(0, this.column - 1);
    } else if (b >= 0x20 && b !== 0x7f && (b < 0x80 || b >= 0xc0)) {
      // Printable, and not a UTF-8 continuation byte.
      this.column += 1;
    }
  }

  // A read of at most `size` bytes; `done(bytes)` gets them (none at the end
  // of input), at once if something is waiting, else when it comes.
  read(size, done) {
    this.reader = { size, done };
    this.serve();
  }

  serve() {
    if (!this.reader || this.ready.length === 0) {
      return;
    }
    const { size, done } = this.reader;
    this.reader = null;
    const first = this.ready[0];
    let bytes = first;
    if (first.length > size) {
      bytes = first.subarray(0, size);
      this.ready[0] = first.subarray(size);
    } else {
      this.ready.shift();
    }
    this.readyBytes -= bytes.length;
    done(bytes);
    if (this.held) {
      const keys = this.held;
      this.held = "";
      this.input(keys);
    }
  }

  // -- From the keyboard -----------------------------------------------------

  // What the terminal sends for keys typed or text pasted.
  input(data) {
    let echo = "";
    let i = 0;
    for (const ch of data) {
      const index = i;
      i += ch.length;
      let code = ch.codePointAt(0);
      if (this.literalNext) {
        this.literalNext = false;
        echo += this.take(ch, code);
        continue;
      }
      if (code === CR) {
        code = LF;
      }
      if (
        this.ready.length > 0 &&
        this.readyBytes + this.lineBytes >= BUFFER_SIZE - 1 &&
        code !== VINTR &&
        code !== VQUIT
      ) {
        // No room until the program reads: the rest waits for then, after
        // the keys that are waiting already.
        this.held = (this.held + data.slice(index)).slice(0, HELD_LIMIT);
        break;
      }
      switch (code) {
        case LF:
          echo += "\r\n";
          this.column = 0;
          this.finishLine([LF]);
          break;
        case VEOF:
          this.finishLine([]);
          break;
        case VERASE:
          echo += this.erase(1);
          break;
        case VWERASE:
          echo += this.eraseWord();
          break;
        case VKILL:
          echo += this.erase(this.line.length);
          break;
        case VREPRINT:
          echo += this.reprint();
          break;
        case VLNEXT:
          this.literalNext = true;
          break;
        case VINTR:
        case VQUIT:
        case VSUSP:
          echo += controlEcho(code);
          this.column += 2;
          this.discard();
          if (code !== VSUSP) {
            this.show(echo);
            echo = "";
            this.signal(code === VINTR ? "SIGINT" : "SIGQUIT");
          }
          break;
        case VSTART:
        case VSTOP:
          break;
        default:
          echo += this.take(ch, code);
      }
    }
    if (echo) {
      this.show(echo);
    }
    this.serve();
  }

  // An ordinary character into the edit line; returns its echo.
  take(ch, code) {
    const bytes = encoder.encode(ch);
    while (this.line.length > 0 && this.readyBytes + this.lineBytes + bytes.length > BUFFER_SIZE) {
      // The buffer is full: the character takes the place of the last one
      // of the line, and is echoed all the same.
      this.lineBytes -= this.line.pop().bytes.length;
    }
    if (this.line.length === 0) {
      this.lineColumn = this.column;
    }
    let width = 1;
    let shown = ch;
    if (code === TAB) {
      width = 0; // found from the columns when it is erased
      this.column = (this.column | 7) + 1;
    } else if (isControl(code)) {
      shown = controlEcho(code);
      width = 2;
      this.column += 2;
    } else {
      this.column += 1;
    }
    this.line.push({ bytes, width, code, shown });
    this.lineBytes += bytes.length;
    return shown;
  }

  // The edit line, and `end` after it, to the program.
  finishLine(end) {
    while (this.line.length > 0 && this.readyBytes + this.lineBytes + end.length > BUFFER_SIZE) {
      // A full line: its line feed takes the place of its last character.
      this.lineBytes -= this.line.pop().bytes.length;
    }
    const bytes = new Uint8Array(this.lineBytes + end.length);
    let at = 0;
    for (const c of this.line) {
      bytes.set(c.bytes, at);
      at += c.bytes.length;
    }
    bytes.set(end, at);
    this.line = [];
    this.lineBytes = 0;
    this.ready.push(bytes);
    this.readyBytes += bytes.length;
  }

  // Erases the last `count` characters of the edit line; returns the echo.
  erase(count) {
    let echo = "";
    for (let n = 0; n < count && this.line.length > 0; n++) {
      const c = this.line.pop();
      this.lineBytes -= c.bytes.length;
      let width = c.width;
      if (c.code === TAB) {
        // Back to where the tab began: the line's start column plus what
        // the characters before it take.
        let col = this.lineColumn;
        for (const d of this.line) {
          col = d.code === TAB ? (col | 7) + 1 : col + d.width;
        }
        width = Math.min(8 - (col & 7), this.column);
        echo += "\b".repeat(width);
      } else {
        echo += "\b \b".repeat(width);
      }
      this.column = Math.max(0, this.column - width);
    }
    return echo;
  }

  // Ctrl-W: the blanks and other non-word characters before the cursor, then
  // the word before them.
  eraseWord() {
    let count = 0;
    let k = this.line.length - 1;
    while (k >= 0 && !isWordCharacter(this.line[k].code)) {
      k--;
      count++;
    }
    while (k >= 0 && isWordCharacter(this.line[k].code)) {
      k--;
      count++;
    }
    return this.erase(count);
  }

  // Ctrl-R: ^R, a new line and the edit line again.
  reprint() {
    let echo = "^R\r\n";
    this.column = 0;
    this.lineColumn = 0;
    for (const c of this.line) {
      echo += c.shown;
      this.column = c.code === TAB ? (this.column | 7) + 1 : this.column + c.width;
    }
    return echo;
  }

  // A signal's flush: everything typed and not yet read is dropped.
  discard() {
    this.line = [];
    this.lineBytes = 0;
    this.ready = [];
    this.readyBytes = 0;
    this.held = "";
  }
}
