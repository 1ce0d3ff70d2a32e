// The page of the browser edition: the terminal emulator with the program's cells on it, scaled
// to the window, the keys, the printed report, what a screen reader is told, starting the
// program again, and saying in words when it cannot start. Each concern is a module of its
// own; this one joins them and implements the calls the program makes on the page, which
// page_interface.js declares.
//
// It runs first of the page's deferred scripts: it follows the others as they load, starts the
// program as soon as its script is in (that one is not deferred), and the terminal once the
// document and the terminal emulator are there.
import {createCells, kColumns, kRows} from './cells.js';
import {createKeys} from './keys.js';
import {createLoader} from './loader.js';
import {pageForProgram} from './page_interface.js';
import {themeOf, watchPalette} from './palette.js';
import {createReport} from './report.js';
import {createSizing} from './sizing.js';
import {createSpoken} from './spoken.js';

// How many keys' timings are kept, the latest: enough for the figures, and never more.
const kKeptKeyTimings = 100;

const $ = (id) => document.getElementById(id);
const timings = {start: 0, opened: 0, firstPresent: 0, firstPicture: 0, keys: [], keyCount: 0};
const veltrane = {term: null, timings, renderer: 'dom', webglWanted: false, exitStatus: null,
                  cells: null, stage: null, testInProgress: false, failure: null, page: null};
window.veltrane = veltrane;

const loader = createLoader(veltrane);
const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

const begin = () => {
  const statusText = $('status-text');
  const startAgain = $('start-again');
  let colours = watchPalette((now) => {
    colours = now;
    term.options.theme = themeOf(colours);
    cells.drawBlink();
  });
  const term = new Terminal({
    cols: kColumns, rows: kRows, scrollback: 0, theme: themeOf(colours),
    fontFamily: '"Veltrane Mono", monospace', fontSize: 18, lineHeight: 1,
    cursorStyle: 'underline', cursorBlink: !reducedMotion.matches,
    drawBoldTextInBrightColors: false, allowTransparency: false, convertEol: false,
    disableStdin: false,
  });
  veltrane.term = term;
  reducedMotion.addEventListener('change', () => { term.options.cursorBlink = !reducedMotion.matches; });

  const cells = createCells(term, {screenText: $('screen-text'), colours: () => colours, reducedMotion});
  const spoken = createSpoken({region: $('spoken'), words: $('words')});
  const sizing = createSizing(term, {
    app: $('app'), screenArea: $('screen-area'), screenBox: $('screen-box'), words: $('words'),
    renderer: () => veltrane.renderer, glyphs: cells.glyphs,
  });
  sizing.afterFit = cells.drawBlink;

  // What the page knows of the running program.
  let input = [];         // bytes typed and not yet read
  let waiting = null;     // the program's read, waiting for bytes: {capacity, resolve}
  let running = false;
  let lastKey = null;     // the time of the last key not yet followed by a new picture
  let firstPictureAsked = false;
  let startedShown = false;

  // Each keystroke arrives whole: a read takes it all, or as much as fits.
  const hand = () => {
    if (!waiting || input.length === 0) return;
    const {capacity, resolve} = waiting;
    waiting = null;
    resolve(Uint8Array.from(input.splice(0, capacity)));
  };
  const encoder = new TextEncoder();
  const send = (data) => {
    if (!running) {
      if (data === '\r') start();
      return;
    }
    if (lastKey === null) lastKey = performance.now();
    for (const byte of encoder.encode(data)) input.push(byte);
    hand();
  };
  const keys = createKeys(term, {
    screenBox: $('screen-box'), focusNote: $('focus-note'), keysPanel: $('keys'),
    keysToggle: $('keys-toggle'), send, running: () => running, fitSoon: sizing.fitSoon,
    left: () => spoken.say('The screen does not have the focus: keys no longer go to the program.'),
  });
  const report = createReport({
    focusScreen: keys.focusScreen, fitSoon: sizing.fitSoon,
    ready: () => spoken.say('The report is ready: print it, download it as text, or ' +
                            'download it for a printer, with the buttons above the screen.'),
  });
  veltrane.offerReport = (bytes, text) => report.offer(bytes, text);

  // Calls the listener once, when the terminal has next drawn its rows.
  const onNextRender = (listener) => {
    const subscription = term.onRender(() => {
      subscription.dispose();
      listener();
    });
  };
  const keyDrawn = (entry) => {
    timings.keys.push(entry);
    if (timings.keys.length > kKeptKeyTimings) timings.keys.shift();
    ++timings.keyCount;
  };

  const present = (shownCells, cursorRow, cursorColumn, cursorVisible) => {
    if (!startedShown) {
      startedShown = true;
      statusText.textContent = kRunningStatus;
      if (!timings.firstPresent) timings.firstPresent = performance.now();
    }
    veltrane.cells = Uint16Array.from(shownCells);
    const out = cells.write(shownCells, cursorRow, cursorColumn, cursorVisible);
    const keyTime = lastKey;
    lastKey = null;
    term.write(out, () => {
      cells.drawBlink();
      if (keyTime !== null) sizing.showCursor(cursorRow, cursorColumn);
      if (!firstPictureAsked) {
        firstPictureAsked = true;
        onNextRender(() => {
          timings.firstPicture = performance.now();
          afterFirstPicture();
        });
      }
      if (keyTime !== null) {
        const entry = {cells: performance.now() - keyTime, drawn: 0};
        onNextRender(() => {
          entry.drawn = performance.now() - keyTime;
          keyDrawn(entry);
        });
      }
    });
  };

  // ---- Leaving mid-test asks first: from the test's first question to its results ----

  window.addEventListener('beforeunload', (event) => {
    if (!running || !veltrane.testInProgress) return;
    event.preventDefault();
    event.returnValue = '';
  });

  // ---- The program ----

  const kRunningStatus = 'Veltrane is running. Ctrl-C ends it.';
  const page = pageForProgram({
    setGlyphs: cells.setGlyphs,
    present,
    nextInput: (capacity) => new Promise((resolve) => {
      waiting = {capacity, resolve};
      hand();
    }),
    announce: spoken.screen,
    // The map's picture: its module is fetched when it is first shown, off the first picture's way.
    showPicture: (words) => import('./picture.js').then((m) => m.showPicture($('screen-box'), words)),
    hidePicture: () => import('./picture.js').then((m) => m.hidePicture()),
    stage: (name) => {
      veltrane.stage = name;
      veltrane.testInProgress = name === 'points test';
    },
    offerReport: (bytes, text) => veltrane.offerReport(bytes, text),
    ended: (exitStatus) => {
      running = false;
      waiting = null;
      input = [];
      veltrane.exitStatus = exitStatus;
      veltrane.stage = null;
      veltrane.testInProgress = false;
      statusText.textContent = exitStatus === 0 ? 'Veltrane has ended. Press Enter or'
                                                : 'Veltrane was ended by Ctrl-C. Press Enter or';
      startAgain.hidden = false;
      spoken.say(exitStatus === 0 ? 'Veltrane has ended. Press Enter or Start again to start it afresh.'
                                  : 'Veltrane was ended by Ctrl-C. Press Enter or Start again to start it afresh.');
    },
  });
  veltrane.page = page;
  startAgain.addEventListener('click', () => start());

  let runs = 0;
  const start = () => {
    statusText.textContent = 'Starting Veltrane\u2026';
    if (runs++ > 0) spoken.say('Veltrane starts again.');
    startedShown = false;
    startAgain.hidden = true;
    cells.forget();
    input = [];
    waiting = null;
    running = true;
    veltrane.exitStatus = null;
    veltrane.stage = null;
    veltrane.testInProgress = false;
    term.reset();
    keys.focusScreen();
    loader.run(page).catch((failure) => {
      running = false;
      loader.programFailed(failure);
    });
  };

  // Full screen: the screen and its keys fill the display. Escape stays a key of the program
  // where the browser allows it (holding it down leaves full screen).
  $('full-screen').addEventListener('click', async () => {
    try {
      await $('app').requestFullscreen();
      if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock(['Escape']);
    } catch {}
    keys.focusScreen();
  });

  // The WebGL renderer comes once the first picture is on the page, so that it does not hold
  // the first picture up; until then, and where there is no WebGL, xterm.js draws with its own
  // renderer.
  const hasWebgl = () => {
    try {
      return !!document.createElement('canvas').getContext('webgl2');
    } catch {
      return false;
    }
  };
  const loadWebgl = () => {
    if (!hasWebgl()) return;
    veltrane.webglWanted = true;
    const script = document.createElement('script');
    script.src = 'addon-webgl.js';
    script.onload = () => {
      try {
        const webgl = new WebglAddon.WebglAddon();
        webgl.onContextLoss(() => {
          webgl.dispose();
          veltrane.renderer = 'dom';
          sizing.fitSoon();
        });
        term.loadAddon(webgl);
        veltrane.renderer = 'webgl';
      } catch {
        veltrane.renderer = 'dom';
      }
      sizing.fit();
    };
    document.head.appendChild(script);
  };
  const afterFirstPicture = () => {
    $('progress').hidden = true;
    loadWebgl();
    // Kept for a visit without the network; a new build replaces what it keeps.
    if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
  };

  // The program runs at once (its first run began when its script came), and what it draws
  // while the font loads waits in the terminal's cells. The terminal then opens at the font
  // size that fits, measured as the terminal measures it, so that the first picture is drawn
  // once.
  start();
  document.fonts.load('18px "Veltrane Mono"', '\u2588').finally(() => {
    if (veltrane.failure) return;
    loader.stepDone();
    const probe = document.createElement('span');
    probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;' +
                          'font:100px/normal "Veltrane Mono",monospace';
    probe.textContent = 'W'.repeat(32);
    document.body.appendChild(probe);
    const glyph = probe.getBoundingClientRect();
    probe.remove();
    term.options.fontSize = sizing.openingSize({width: glyph.width / 32, height: glyph.height}, 100);
    term.open($('terminal'));
    timings.opened = performance.now();
    keys.opened();
    sizing.fit();
    keys.focusScreen();
  });
};

// (After the terminal emulator's script, which runs after this one, as the document's last.)
if (document.readyState === 'complete') {
  if (!veltrane.failure) begin();
} else {
  document.addEventListener('DOMContentLoaded', () => { if (!veltrane.failure) begin(); });
}
