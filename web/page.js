// SPDX-License-Identifier: MIT
// The page: the program, compiled to WebAssembly, in an xterm.js terminal
// behind the line discipline of a pseudo-terminal. Each run is a fresh
// instance of the program with a fresh line discipline; "Empezar de nuevo"
// drops the running one wherever it is, and nothing of it reaches the next.
import { Terminal } from "./xterm.mjs";
import { LineDiscipline } from "./line_discipline.js";
import createGradovert from "./gradovert.js";
// Compiled once, as soon as the page starts; each run instantiates it anew.
// A start that failed fetches and compiles it again.
import { forgetProgram, program } from "./program_compile.js";
import { keepForOffline } from "./offline.js";
import { keypad } from "./keypad.js";
import { firstFontSize, terminalBox } from "./terminal_box.js";
import { touchKeyboards } from "./touch_keyboards.js";

const status = document.getElementById("estado");
const restart = document.getElementById("empezar");
const screenReader = document.getElementById("lector");
const notices = document.getElementById("aviso");

const box = document.getElementById("terminal");

// The first run's program is compiled before the terminal opens: the
// compile's last steps need this thread, and would otherwise wait behind
// the terminal's opening and its first frame. Opened after them, the
// terminal gets the program's first screen in the same task, before any
// frame draws it empty. The compile runs while the page's modules load,
// and the terminal waits at most for its end, or for its failure, which
// the first run then tells (a later start compiles again).
const firstProgram = program();
await firstProgram.catch(() => {});

// The terminal's own words for a screen reader, in the page's language.
Terminal.strings.promptLabel = "Entrada del terminal";
Terminal.strings.tooMuchOutput = "Demasiada salida para leerla en voz alta; lee el terminal.";

// The DOM renderer is xterm.js's own when no other renderer is loaded: the
// rows are text in the page.
const term = new Terminal({
  cols: 80,
  rows: 24,
  scrollback: 1000,
  fontFamily: "monospace",
  fontSize: firstFontSize(),
  screenReaderMode: screenReader.checked,
});
term.open(box);
// Every byte typed, composed, pasted or tapped reaches the running program's
// line discipline through here, in the order of the events that gave it.
const send = touchKeyboards(term, (data) => {
  if (current && current.alive && current.ldisc) {
    current.ldisc.input(data);
  }
});
// The keypad's place: the keypad, the control of the terminal's keys and
// their row, and at the end of a run the reason and its button.
const place = document.getElementById("teclado-pagina");
const endText = document.getElementById("fin-texto");
const endButton = document.getElementById("fin-boton");
// A tap on the terminal by touch or pen, while the keypad is in use, brings
// the system keyboard back; any other tap or click gives the terminal the
// focus (on a phone, that brings up the keyboard).
const fit = terminalBox({
  term,
  box,
  keys: place,
  smaller: document.getElementById("texto-menor"),
  larger: document.getElementById("texto-mayor"),
  tap: (pointerType) => {
    if (pointerType === "mouse" || !pad.wake()) term.focus();
  },
});
const pad = keypad({
  term,
  send,
  group: document.getElementById("teclas"),
  more: document.getElementById("mas-teclas"),
  extra: document.getElementById("teclas-terminal"),
  toggle: document.getElementById("teclado"),
  help: document.getElementById("ayuda-teclado"),
  changed: () => fit(),
});
window.addEventListener("resize", fit);

// Escape is the page's key, not the program's: it takes the focus out of the
// terminal to the terminal's box, and from there Tab moves on to the
// controls below. Tab itself stays the program's.
term.attachCustomKeyEventHandler((event) => {
  if (event.key !== "Escape" || event.ctrlKey || event.altKey || event.metaKey) {
    return true;
  }
  if (event.type === "keydown") {
    // The terminal's input is inside the box: out of the Tab order until
    // the box loses the focus, so that Tab goes on to what follows.
    term.textarea.tabIndex = -1;
    box.focus();
  }
  return false;
});
box.addEventListener("blur", () => {
  term.textarea.tabIndex = 0;
});

let current = null;

// Once the program's first question is on the screen, the keypad's keys are
// built, the terminal takes the focus (unless the visitor has put it
// elsewhere already) and the service worker starts. None of them delays the
// first screen: they come in a task after the frame that draws it (xterm.js
// tells of its rows drawn inside that frame, before it is painted), since
// the keys and a focus lay the page out there and then, and filling the
// worker's cache takes the network and the processor.
let asked = false;
function firstQuestion() {
  if (asked) {
    return;
  }
  asked = true;
  term.write("", () => {
    const rendered = term.onRender(() => {
      rendered.dispose();
      setTimeout(() => {
        pad.build();
        if (!document.activeElement || document.activeElement === document.body) {
          term.focus();
        }
        keepForOffline((takeOver) =>
          notice("Hay una versión nueva de la página.", "Cargar la versión nueva", "Cargando la versión nueva...", takeOver),
        );
      });
    });
  });
}

function show(text) {
  status.textContent = text;
}

// A notice beside the status line (a live region of its own: the status line
// is the program's), with the one button that acts on it.
function notice(text, label, busy, action) {
  const line = document.createElement("p");
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = label;
  button.addEventListener("click", () => {
    button.disabled = true;
    button.textContent = busy;
    action();
  });
  line.append(`${text} `, button);
  notices.replaceChildren(line);
}

const AGAIN = "Pulsa «Empezar de nuevo» para intentarlo otra vez.";

// What kept the program from starting, in the visitor's words.
function whyNot(e) {
  if (e instanceof WebAssembly.LinkError) {
    return "El programa descargado es de otra versión de la página: hay que recargar la página.";
  }
  switch (e && e.kind) {
    case "network":
      return `No se ha podido descargar el programa: no hay conexión o se ha cortado. ${AGAIN}`;
    case "http":
      return `El servidor no ha enviado el programa (ha respondido con el código ${e.status}). ${AGAIN}`;
    case "damaged":
      return `El programa ha llegado dañado o incompleto. ${AGAIN}`;
    default:
      return `El programa no ha podido arrancar (${e}). ${AGAIN}`;
  }
}

// The page loaded again with every file of it from the server: a plain reload
// may take them from the browser's HTTP cache, which may hold files of two
// builds. Each one the page has loaded is fetched again past that cache
// (which keeps the new copy), and then the page reloads.
function reloadAfresh() {
  const urls = new Set([new URL("gradovert.wasm", location.href).href]);
  for (const entry of performance.getEntriesByType("resource")) {
    if (new URL(entry.name).origin === location.origin) {
      urls.add(entry.name);
    }
  }
  Promise.allSettled([...urls].map((url) => fetch(url, { cache: "reload" }).then((r) => r.arrayBuffer()))).then(() =>
    location.reload(),
  );
}

// A start that failed: said on the status line; a program that does not fit
// this page (a newer build's, fetched by a page that no worker keeps) needs
// the page itself again.
function failed(run, e) {
  if (!run.alive) {
    return;
  }
  if (e instanceof WebAssembly.LinkError) {
    forgetProgram();
    notice("Hay una versión nueva de la página.", "Recargar la página", "Recargando...", reloadAfresh);
    end(run, whyNot(e), ["Recargar la página", reloadAfresh]);
    return;
  }
  end(run, whyNot(e));
}

// The end of a run, said where the visitor is looking: in the keypad's
// place (below the terminal where no keypad is shown), the reason over
// where the digits were, which take no more taps, and the remedy's button
// where the control of the terminal's keys was, away from Intro and the
// digits. The terminal's screen stays the program's; its cursor is no
// longer drawn as waiting. Nothing above the button moves (the box is not
// fitted again to a longer status line), so that it stays where it was
// drawn.
function end(run, text, remedy = ["Empezar de nuevo", start]) {
  if (!run.alive) {
    return;
  }
  run.alive = false;
  show(text);
  // A run that ended before its first question (a start that failed) has
  // left the keypad without its keys: they come now.
  pad.build();
  endText.textContent = text;
  [endButton.textContent, endAction] = remedy;
  place.classList.add("terminado");
  box.classList.add("terminado");
  endText.hidden = false;
  endButton.hidden = false;
}

// The remedy's button's action, for the run that ended.
let endAction = null;
endButton.addEventListener("click", () => endAction());

// A new run: the end's reason and button gone.
function unended() {
  place.classList.remove("terminado");
  box.classList.remove("terminado");
  endText.hidden = true;
  endButton.hidden = true;
}

function start() {
  // The first run has the terminal as it was opened.
  const fresh = current === null;
  if (current) {
    current.alive = false;
  }
  const run = { alive: true };
  current = run;
  show("Cargando el programa...");
  if (!fresh) {
    unended();
  }
  const begin = () => {
    const ldisc = new LineDiscipline(
      (text) => run.alive && term.write(text),
      (signal) => end(run, `El programa ha terminado por la señal ${signal}.`),
    );
    run.ldisc = ldisc;
    createGradovert({
      terminal: {
        write: (bytes) => run.alive && ldisc.output(bytes),
        read: (size, done) => {
          if (run.alive) {
            firstQuestion();
            ldisc.read(size, done);
          }
        },
      },
      // When main has unwound to wait for a read, Emscripten's runtime
      // leaves its start by throwing (the program has not ended: exit()
      // has ended it when a read is not waiting); nothing there needs it.
      quit: (code, thrown) => {
        if (!ldisc.reader) {
          throw thrown;
        }
      },
      instantiateWasm(imports, receive) {
        // Instantiated at once (a compiled module instantiates quickly),
        // so that the first run writes in the task where the terminal opens.
        (fresh ? firstProgram : program())
          .then((module) => [new WebAssembly.Instance(module, imports), module])
          .then(([instance, module]) => {
            if (run.alive) {
              show("El programa está en marcha.");
              receive(instance, module);
            }
          })
          .catch((e) => failed(run, e));
        return {};
      },
      onExit: (code) => end(run, `El programa ha terminado con el estado ${code}.`),
      onAbort: (what) => end(run, `El programa se ha detenido por un error: ${what}`),
      print: () => {},
      printErr: () => {},
    }).catch(() => {});
    if (!fresh) {
      term.focus();
    }
  };
  if (fresh) {
    begin();
    return;
  }
  // Whatever the old run still has on its way to the screen is written
  // first, and then the terminal is reset.
  term.write("", () => {
    if (current === run) {
      term.reset();
      begin();
    }
  });
}

restart.addEventListener("click", start);
screenReader.addEventListener("change", () => {
  term.options.screenReaderMode = screenReader.checked;
});

start();
