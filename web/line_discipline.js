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
//     and throws it away as well;
//   - other control characters are passed on and echoed as ^X;
//   - the program's line feeds are written as CR LF.
//
// It works on bytes as Linux's n_tty does, with IUTF8 set as terminals set
// it: what is typed is UTF-8, Backspace erases a whole character, and the
// typed lines not yet read and the edit line are one buffer of at most 4096
// bytes, where the end of a line typed with Ctrl-D takes a byte of its own.
// When an edit line alone fills that buffer, every further key is still
// echoed but first drops the line's last byte, so a line of a million digits
// reaches the program as its first 4095 digits and the line feed. When
// finished lines fill it, the rest of the keys waits until the program has
// read (at most HELD_LIMIT bytes of them; what comes beyond is dropped).
//
// Where the page is not Linux on purpose is written once, each difference
// by its id, in tests/web/line_discipline_differences.json; the code here
// says "on purpose:" and the id where it does so. An ESC is an ordinary key here:
// typed, Escape is the page's and never comes (on purpose: "escape").
// tests/web/line_discipline_kernel.py plays this against Linux's own on
// random keys.

// Linux's N_TTY_BUF_SIZE.
const BUFFER_SIZE = 4096;
const HELD_LIMIT = 1 << 20; // on purpose: "held keys"

const CR = 0x0d;
const LF = 0x0a;
const TAB = 0x09;
const BS = 0x08;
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
// What stands in the buffer for the end of a line typed with Ctrl-D: a
// read stops there and does not return it (Linux's __DISABLED_CHAR).
const EOF_MARK = 0x00;

const encoder = new TextEncoder();

function isControl(b) {
  return b < 0x20 || b === 0x7f;
}

function isContinuation(b) {
  return (b & 0xc0) === 0x80;
}

// A byte that Ctrl-W takes for part of a word: the kernel's isalnum (whose
// table is Latin-1, so the first byte of nearly every UTF-8 character beyond
// ASCII is a letter) and "_".
function isWordByte(b) {
  return (
    (b >= 0x30 && b <= 0x39) ||
    (b >= 0x41 && b <= 0x5a) ||
    (b >= 0x61 && b <= 0x7a) ||
    b === 0x5f ||
    (b >= 0xc0 && b !== 0xd7 && b !== 0xf7)
  );
}

export class LineDiscipline {
  // `show(bytes)` writes to the terminal; `signal(name)` reports Ctrl-C and
  // Ctrl-\ ("SIGINT", "SIGQUIT").
  constructor(show, signal) {
    this.show = show;
    this.signal = signal;
    this.column = 0; // the terminal's cursor column, as the output left it
    this.canonColumn = 0; // the column where the edit line began
    // The buffer: finished lines not yet read (the first `finished` bytes),
    // then the edit line; `ends` marks the last byte of each finished line.
    this.buffer = [];
    this.ends = [];
    this.finished = 0;
    this.held = new Uint8Array(0); // keys waiting for room
    this.literalNext = false;
    this.reader = null; // the program's pending read: {size, done}
    this.echo = [];
  }

  // Bytes of finished lines not yet read, and of the edit line.
  get readyBytes() {
    return this.finished;
  }

  get lineBytes() {
    return this.buffer.length - this.finished;
  }

  // -- From the program ------------------------------------------------------

  // The program's output bytes, with each line feed written as CR LF. The
  // bytes between two line feeds are copied as they are, and only those
  // after the last CR or LF move the cursor's column from where it is
  // (put's rules): a screen of output costs a few copies, not a step for
  // each of its bytes.
  output(bytes) {
    let feeds = 0;
    for (let at = bytes.indexOf(LF); at >= 0; at = bytes.indexOf(LF, at + 1)) {
      feeds++;
    }
    const pending = this.echo;
    const out = new Uint8Array(pending.length + bytes.length + feeds);
    out.set(pending);
    let to = pending.length;
    let from = 0;
    for (let at = bytes.indexOf(LF); at >= 0; at = bytes.indexOf(LF, from)) {
      out.set(bytes.subarray(from, at), to);
      to += at - from;
      out[to++] = CR;
      out[to++] = LF;
      from = at + 1;
    }
    out.set(bytes.subarray(from), to);
    const lineStart = Math.max(bytes.lastIndexOf(LF), bytes.lastIndexOf(CR)) + 1;
    if (lineStart > 0) {
      this.column = this.canonColumn = 0;
    }
    for (let i = lineStart; i < bytes.length; i++) {
      this.follow(bytes[i]);
    }
    this.echo = [];
    if (out.length > 0) {
      this.show(out);
    }
  }

  // A byte to the terminal, as Linux's output processing (OPOST ONLCR)
  // writes it and follows the cursor's column.
  put(b) {
    if (b === LF) {
      this.echo.push(CR, LF);
      this.column = this.canonColumn = 0;
      return;
    }
    this.follow(b);
    this.echo.push(b);
  }

  // The cursor's column after a byte other than LF.
  follow(b) {
    if (b === CR) {
      this.column = this.canonColumn = 0;
    } else if (b === TAB) {
      this.column += 8 - (this.column & 7);
    } else if (b === BS) {
      if (this.column > 0) {
        this.column--;
      }
    } else if (!isControl(b) && !isContinuation(b)) {
      this.column++;
    }
  }

  // The echo of a typed byte: a control character as ^X.
  echoByte(b) {
    if (isControl(b) && b !== TAB) {
      this.echo.push(0x5e, b ^ 0x40);
      this.column += 2;
    } else {
      this.put(b);
    }
  }

  flush() {
    if (this.echo.length > 0) {
      const bytes = Uint8Array.from(this.echo);
      this.echo = [];
      this.show(bytes);
    }
  }

  // A read of at most `size` bytes; `done(bytes)` gets them (none at the end
  // of input), at once if something is waiting, else when it comes.
  read(size, done) {
    this.reader = { size, done };
    this.serve();
  }

  // A read takes at most one line, and not its Ctrl-D. A read that stops
  // just before a Ctrl-D takes that too (as on Linux), so that only Ctrl-D
  // on an empty line makes a read an end of input.
  serve() {
    while (this.reader && this.finished > 0) {
      const { size, done } = this.reader;
      const window = Math.min(size, this.finished);
      let end = 0;
      while (end < window && !this.ends[end]) {
        end++;
      }
      let taken = end;
      let copied = end;
      if (end < window) {
        taken = end + 1;
        copied = this.buffer[end] === EOF_MARK ? end : end + 1;
      } else if (this.ends[end] && this.buffer[end] === EOF_MARK) {
        taken = end + 1;
      }
      const bytes = Uint8Array.from(this.buffer.slice(0, copied));
      this.buffer.splice(0, taken);
      this.ends.splice(0, taken);
      this.finished -= taken;
      this.reader = null;
      done(bytes);
    }
    if (this.held.length > 0 && !this.waitsForRoomNow()) {
      const keys = this.held;
      this.held = new Uint8Array(0);
      this.receive(keys);
    }
  }

  // -- From the keyboard -----------------------------------------------------

  // What the terminal sends for keys typed or pasted.
  input(data) {
    this.receive(encoder.encode(data));
  }

  // Whether a key now would wait for room (a signal key aside).
  waitsForRoom() {
    return this.held.length > 0 || this.waitsForRoomNow();
  }

  waitsForRoomNow() {
    return this.buffer.length >= BUFFER_SIZE - 1 && this.finished > 0;
  }

  receive(bytes) {
    for (let i = 0; i < bytes.length; i++) {
      const b = bytes[i];
      // Ctrl-C and Ctrl-\ at once (on purpose: "signal while full").
      const signalKey = !this.literalNext && (b === VINTR || b === VQUIT);
      if (this.waitsForRoom() && !signalKey) {
        // No room until the program reads: the rest waits for then, after
        // the keys that are waiting already.
        const rest = bytes.subarray(i, i + Math.max(0, HELD_LIMIT - this.held.length));
        const held = new Uint8Array(this.held.length + rest.length);
        held.set(this.held);
        held.set(rest, this.held.length);
        this.held = held;
        break;
      }
      if (this.buffer.length >= BUFFER_SIZE && this.finished === 0) {
        // An edit line that fills the buffer: the key drops its last byte.
        this.buffer.pop();
        this.ends.pop();
      }
      this.key(b);
    }
    this.flush();
    this.serve();
  }

  key(b) {
    if (this.literalNext) {
      this.literalNext = false;
      this.take(b);
      return;
    }
    switch (b) {
      case VINTR:
      case VQUIT:
      case VSUSP:
        // The echo of the keys before it stays whole, in a paste too
        // (on purpose: "signal in a paste"), and Ctrl-Z stops nothing
        // (on purpose: "job control").
        this.discard();
        this.echoByte(b);
        if (b !== VSUSP) {
          this.flush();
          this.signal(b === VINTR ? "SIGINT" : "SIGQUIT");
        }
        return;
      case VSTART:
      case VSTOP:
        return; // on purpose: "flow control"
      case VERASE:
      case VKILL:
      case VWERASE:
        this.erase(b);
        return;
      case VLNEXT:
        // ^ and a backspace: the next key is taken literally.
        this.literalNext = true;
        this.echo.push(0x5e);
        this.column++;
        this.put(BS);
        return;
      case VREPRINT:
        this.echoByte(b);
        this.put(LF);
        for (let k = this.finished; k < this.buffer.length; k++) {
          this.echoByte(this.buffer[k]);
        }
        return;
      case CR:
      case LF:
        this.put(LF);
        this.finishLine(LF);
        return;
      case VEOF:
        this.finishLine(EOF_MARK);
        return;
      default:
        this.take(b);
    }
  }

  // An ordinary byte into the edit line, echoed.
  take(b) {
    if (this.buffer.length === this.finished) {
      this.canonColumn = this.column;
    }
    this.echoByte(b);
    this.buffer.push(b);
    this.ends.push(false);
  }

  finishLine(b) {
    this.buffer.push(b);
    this.ends.push(true);
    this.finished = this.buffer.length;
  }

  // Backspace, Ctrl-W and Ctrl-U: Linux's eraser, one character (all its
  // bytes) at a time, each erased from the screen as it was echoed, however
  // long the line (on purpose: "long edit"; Ctrl-R above as well).
  erase(kind) {
    let seenWord = false;
    while (this.buffer.length > this.finished) {
      let head = this.buffer.length;
      let c;
      do {
        head--;
        c = this.buffer[head];
      } while (isContinuation(c) && head > this.finished);
      if (isContinuation(c)) {
        break; // never part of a character
      }
      if (kind === VWERASE) {
        if (isWordByte(c)) {
          seenWord = true;
        } else if (seenWord) {
          break;
        }
      }
      this.buffer.length = head;
      this.ends.length = head;
      if (c === TAB) {
        // Back to where the tab began: the columns of what comes after the
        // previous tab, or after the line's start column.
        let columns = 0;
        let afterTab = false;
        for (let k = head - 1; k >= this.finished; k--) {
          const d = this.buffer[k];
          if (d === TAB) {
            afterTab = true;
            break;
          }
          if (isControl(d)) {
            columns += 2;
          } else if (!isContinuation(d)) {
            columns++;
          }
        }
        columns &= 7;
        if (!afterTab) {
          columns += this.canonColumn;
        }
        for (let n = 8 - (columns & 7); n > 0; n--) {
          this.put(BS);
        }
      } else {
        for (let n = isControl(c) ? 2 : 1; n > 0; n--) {
          this.put(BS);
          this.put(0x20);
          this.put(BS);
        }
      }
      if (kind === VERASE) {
        break;
      }
    }
  }

  // A signal's flush: everything typed and not yet read is dropped.
  discard() {
    this.buffer = [];
    this.ends = [];
    this.finished = 0;
    this.held = new Uint8Array(0);
  }
}
