// SPDX-License-Identifier: MIT
// The native program in a real terminal: tmux, on a pseudo-terminal of
// COLS x ROWS, on a server of its own (a socket named after this process
// and a count, so that runs side by side never meet). close() ends the
// server, and with it the program and its shell.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { COLS, ROWS, pad } from "./screens.mjs";

let tmuxCount = 0;
// A fixed environment: the caller's locale (one that is not installed, say,
// about which a shell would warn into the pane) and shell change nothing.
const tmuxEnv = {
  PATH: process.env.PATH ?? "/usr/bin:/bin",
  HOME: process.env.HOME ?? "/",
  TERM: "xterm-256color",
  SHELL: "/bin/sh",
  LC_ALL: "C.UTF-8",
};

// The keys of the tests' actions as tmux names them.
const KEYS = {
  Enter: "Enter",
  Backspace: "BSpace",
  "Control+D": "C-d",
  "Control+U": "C-u",
  "Control+W": "C-w",
  "Control+R": "C-r",
  "Control+C": "C-c",
};

export class NativeTerminal {
  // `program` runs in the terminal; `dir` holds the file of its exit status
  // while it runs.
  constructor(program, dir) {
    this.socket = `gradovert-web-test-${process.pid}-${tmuxCount}`;
    // The shell notes the program's exit status when it ends, then leaves
    // its screen as it is; it survives Ctrl-C, which reaches the program.
    this.statusFile = join(resolve(dir), `.status-${process.pid}-${tmuxCount++}`);
    rmSync(this.statusFile, { force: true });
    const shell = `trap : INT QUIT; '${program}'; echo $? > '${this.statusFile}'; exec sleep 100000`;
    this.tmux("new-session", "-d", "-x", String(COLS), "-y", String(ROWS), "-s", "g", "/bin/sh", "-c", shell,
      ";", "set-option", "-t", "g", "status", "off");
  }

  tmux(...args) {
    return execFileSync("tmux", ["-L", this.socket, "-f", "/dev/null", ...args], {
      env: tmuxEnv,
      encoding: "latin1",
      maxBuffer: 64 << 20,
      input: this.stdin ?? "",
    });
  }

  async rows() {
    const text = this.tmux("capture-pane", "-p", "-t", "g");
    return pad(text.split("\n").map((r) => r.trimEnd()));
  }

  async send(action) {
    if (action.type !== undefined) {
      if (action.type) this.tmux("send-keys", "-t", "g", "-l", "--", action.type);
    } else if (action.key) {
      this.tmux("send-keys", "-t", "g", KEYS[action.key]);
    } else if (action.paste !== undefined) {
      for (const text of [action.paste].flat()) {
        this.stdin = text;
        this.tmux("load-buffer", "-");
        this.stdin = undefined;
        this.tmux("paste-buffer", "-d", "-t", "g");
      }
    }
  }

  async ended() {
    return existsSync(this.statusFile) && readFileSync(this.statusFile, "latin1").trim() !== "";
  }

  async exitStatus() {
    const code = Number(readFileSync(this.statusFile, "latin1").trim());
    return code > 128 ? `signal ${code - 128}` : `status ${code}`;
  }

  close() {
    try {
      this.tmux("kill-server");
    } catch {
      // already gone
    }
    rmSync(this.statusFile, { force: true });
  }
}
