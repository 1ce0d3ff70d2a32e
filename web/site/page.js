// The page of the browser edition: the terminal emulator with the program's cells on it, scaled
// to the window, the keys, the printed report, what a screen reader is told, starting the
// program again, and saying in words when it cannot start. Each concern is a module of its
// own; this one joins them and implements the calls the program makes on the page, which
// page_interface.js declares.
//
// The first picture needs only the program, the font and these modules: the program starts as
// soon as its script is in (that one is not deferred), its first cells are drawn on a canvas in
// the screen's place, and only then is the terminal emulator (the page's largest file) loaded,
// which takes over the screen, its keys and every picture after.
import {createCells} from './cells.js';
import {createFirstPicture} from './first_picture.js';
import {createKeys} from './keys.js';
import {createLoader} from './loader.js';
import {pageForProgram} from './page_interface.js';
import {themeOf, watchPalette} from './palette.js';
import {createReport} from './report.js';
import {createSizing, measureGlyph} from './sizing.js';
import {createSpoken} from './spoken.js';
import {loadTerminalScripts, openTerminal} from './terminal.js';

// How many keys' timings are kept, the latest: enough for the figures, and never more.
const kKeptKeyTimings = 100;

const $ = (id) => document.getElementById(id);
// firstPicture: the first complete picture on the page; terminal: the terminal's own first
// picture, from which keys can be typed.
const timings = {start: 0, opened: 0, firstPresent: 0, firstPicture: 0, terminal: 0, keys: [],
                 keyCount: 0};
const veltrane = {term: null, timings, renderer: 'dom', webglWanted: false, exitStatus: null,
                  cells: null, stage: null, testInProgress: false, failure: null, page: null};
window.veltrane = veltrane;

const loader = createLoader(veltrane);
const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

const begin = () => {
  const statusText = $('status-text');
  const startAgain = $('start-again');
  let term = null;
  const terminal = () => term;
  let colours = watchPalette((now) => {
    colours = now;
    if (term) term.options.theme = themeOf(colours);
    cells.drawBlink();
  });

  const cells = createCells({term: terminal, screenText: $('screen-text'), colours: () => colours,
                             reducedMotion});
  const spoken = createSpoken({region: $('spoken'), words: $('words')});
  const sizing = createSizing({
    term: terminal, app: $('app'), screenArea: $('screen-area'), screenBox: $('screen-box'),
    words: $('words'), glyphs: cells.glyphs,
    // (Before the terminal, the renderer it will have where the browser knows WebGL: finding
    // out for sure takes a context, which the first picture does not wait for.)
    renderer: () => (term || typeof WebGL2RenderingContext !== 'function' ? veltrane.renderer : 'webgl'),
  });
  sizing.afterFit = cells.drawBlink;
  const firstPicture = createFirstPicture($('terminal'));

  // What the page knows of the running program.
  let input = [];         // bytes typed and not yet read
  let waiting = null;     // the program's read, waiting for bytes: {capacity, resolve}
  let running = false;
  let lastKey = null;     // the time of the last key not yet followed by a new picture
  let latest = null;      // the last cells and cursor the program handed over
  let glyph = null;       // the font's glyph measured at 100 px, once the font is in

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
  const keys = createKeys({
    term: terminal, screenBox: $('screen-box'), focusNote: $('focus-note'), keysPanel: $('keys'),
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

  // ---- Before the terminal: the first picture on a canvas ----

  const kRunningStatus = 'Veltrane is running. Ctrl-C ends it.';
  const drawFirstPicture = () => {
    if (term || !latest || !glyph || veltrane.failure) return;
    const size = sizing.openingSize(glyph, 100);
    firstPicture.draw(latest.cells, cells.glyphs(), colours, size, sizing.placeScreen(glyph, 100, size));
    if (!timings.firstPicture) {
      timings.firstPicture = performance.now();
      loadTerminal();
    }
  };

  // ---- The cells to the terminal ----

  const writeToTerminal = (shownCells, cursorRow, cursorColumn, cursorVisible, keyTime) => {
    term.write(cells.write(shownCells, cursorRow, cursorColumn, cursorVisible), () => {
      cells.drawBlink();
      if (keyTime !== null) sizing.showCursor(cursorRow, cursorColumn);
      if (keyTime !== null) {
        const entry = {cells: performance.now() - keyTime, drawn: 0};
        onNextRender(() => {
          entry.drawn = performance.now() - keyTime;
          keyDrawn(entry);
        });
      }
    });
  };

  const present = (shownCells, cursorRow, cursorColumn, cursorVisible) => {
    if (!timings.firstPresent) timings.firstPresent = performance.now();
    const copy = Uint16Array.from(shownCells);
    veltrane.cells = copy;
    latest = {cells: copy, cursorRow, cursorColumn, cursorVisible};
    cells.showText(copy);
    const keyTime = lastKey;
    lastKey = null;
    if (!term) {
      drawFirstPicture();
      return;
    }
    if (statusText.textContent !== kRunningStatus && running) statusText.textContent = kRunningStatus;
    writeToTerminal(copy, cursorRow, cursorColumn, cursorVisible, keyTime);
  };

  // ---- Leaving mid-test asks first: from the test's first question to its results ----

  window.addEventListener('beforeunload', (event) => {
    if (!running || !veltrane.testInProgress) return;
    event.preventDefault();
    event.returnValue = '';
  });

  // ---- The program ----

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
    if (runs++ > 0) {
      statusText.textContent = 'Starting Veltrane\u2026';
      spoken.say('Veltrane starts again.');
    }
    startAgain.hidden = true;
    cells.forget();
    input = [];
    waiting = null;
    running = true;
    veltrane.exitStatus = null;
    veltrane.stage = null;
    veltrane.testInProgress = false;
    if (term) term.reset();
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

  // The terminal, once its scripts are in: over the first picture, which goes once the terminal
  // has drawn the same cells.
  const showTerminal = (webgl) => {
    if (veltrane.failure) return;
    firstPicture.overTerminal();
    term = openTerminal($('terminal'), {
      theme: themeOf(colours), fontSize: sizing.openingSize(glyph, 100), reducedMotion, webgl,
      rendererChanged: (renderer) => {
        veltrane.renderer = renderer;
        if (term) sizing.fitSoon();
      },
    });
    veltrane.term = term;
    timings.opened = performance.now();
    keys.opened();
    sizing.fit();
    keys.focusScreen();
    if (running) statusText.textContent = kRunningStatus;
    cells.forget();
    if (latest) {
      writeToTerminal(latest.cells, latest.cursorRow, latest.cursorColumn, latest.cursorVisible, null);
    }
    onNextRender(() => {
      firstPicture.remove();
      timings.terminal = performance.now();
      $('progress').hidden = true;
      // Kept for a visit without the network; a new build replaces what it keeps.
      if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
    });
  };
  let terminalAsked = false;
  const loadTerminal = () => {
    if (terminalAsked) return;
    terminalAsked = true;
    const {webglWanted, loaded} = loadTerminalScripts();
    veltrane.webglWanted = webglWanted;
    loaded.then(showTerminal);
  };

  start();
  measureGlyph().then((measured) => {
    if (veltrane.failure) return;
    loader.stepDone();
    glyph = measured;
    drawFirstPicture();
  });
};

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', () => { if (!veltrane.failure) begin(); });
} else if (!veltrane.failure) {
  begin();
}
