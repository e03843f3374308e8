// SPDX-License-Identifier: MIT
// The page: the program, compiled to WebAssembly, in an xterm.js terminal
// behind the line discipline of a pseudo-terminal. Each run is a fresh
// instance of the program with a fresh line discipline; "Empezar de nuevo"
// drops the running one wherever it is, and nothing of it reaches the next.
import { Terminal } from "./xterm.mjs";
import { LineDiscipline } from "./line_discipline.js";
import createGradovert from "./gradovert.js";
// Compiled once, as soon as the page starts; each run instantiates it anew.
import { compiled } from "./program_compile.js";
import "./offline.js";

const status = document.getElementById("estado");
const restart = document.getElementById("empezar");
const screenReader = document.getElementById("lector");

// The DOM renderer is xterm.js's own when no other renderer is loaded: the
// rows are text in the page.
const term = new Terminal({
  cols: 80,
  rows: 24,
  scrollback: 1000,
  fontFamily: "monospace",
  screenReaderMode: screenReader.checked,
});
term.open(document.getElementById("terminal"));

let current = null;

function show(text) {
  status.textContent = text;
}

function end(run, text) {
  if (!run.alive) {
    return;
  }
  run.alive = false;
  show(text);
}

function start() {
  if (current) {
    current.alive = false;
  }
  const run = { alive: true };
  current = run;
  show("Cargando el programa...");
  // Whatever the old run still has on its way to the screen is written
  // first, and then the terminal is reset.
  term.write("", () => {
    if (current !== run) {
      return;
    }
    term.reset();
    const ldisc = new LineDiscipline(
      (text) => run.alive && term.write(text),
      (signal) => end(run, `El programa ha terminado por la señal ${signal}.`),
    );
    run.ldisc = ldisc;
    createGradovert({
      terminal: {
        write: (bytes) => run.alive && ldisc.output(bytes),
        read: (size, done) => run.alive && ldisc.read(size, done),
      },
      instantiateWasm(imports, receive) {
        compiled
          .then((module) => WebAssembly.instantiate(module, imports).then((instance) => [instance, module]))
          .then(([instance, module]) => {
            if (run.alive) {
              show("El programa está en marcha.");
              receive(instance, module);
            }
          })
          .catch((e) => end(run, `El programa no ha podido arrancar: ${e}`));
        return {};
      },
      onExit: (code) => end(run, `El programa ha terminado con el estado ${code}.`),
      onAbort: (what) => end(run, `El programa se ha detenido por un error: ${what}`),
      print: () => {},
      printErr: () => {},
    }).catch(() => {});
    term.focus();
  });
}

term.onData((data) => {
  if (current && current.alive && current.ldisc) {
    current.ldisc.input(data);
  }
});

restart.addEventListener("click", start);
screenReader.addEventListener("change", () => {
  term.options.screenReaderMode = screenReader.checked;
});

start();
