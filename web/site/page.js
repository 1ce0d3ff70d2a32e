// The page of the browser edition: the terminal emulator with the program's cells on it,
// scaled to the window; the keys handed to the program, from the keyboard or the on-screen
// keys; the blink; the printed report; what a screen reader is told; starting the program
// again; and saying so in words when it cannot start.
//
// It runs first of the page's deferred scripts: it follows the others as they load, starts the
// program as soon as its script is in (that one is not deferred), and the terminal once the
// document and the terminal emulator are there.
'use strict';

(() => {
  const kRows = 25;
  const kColumns = 80;
  // The PC's sixteen colours, by colour number.
  const kPcColours = [
    '#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
    '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff',
  ];
  // A PC colour number as the terminal's colour number: blue and red change places.
  const terminalColour = (pc) => (pc & 8) | ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
  const kThemeNames = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white'];
  const theme = {
    background: kPcColours[0], foreground: kPcColours[7],
    cursor: kPcColours[7], cursorAccent: kPcColours[0],
  };
  for (let pc = 0; pc < 16; ++pc) {
    const number = terminalColour(pc);
    const name = kThemeNames[number & 7];
    theme[number < 8 ? name : 'bright' + name[0].toUpperCase() + name.slice(1)] = kPcColours[pc];
  }
  // The PC's blink: on and off about 1.9 times a second.
  const kBlinkHalfPeriod = 267;
  const kFullBlock = 219;
  // Code page 437's shades, blocks and lines: said as nothing in the screen's text, so that a
  // screen reader does not read out the sparkle and the rules one glyph at a time.
  const isDrawing = (code) => code >= 176 && code <= 223;

  const $ = (id) => document.getElementById(id);
  const statusText = $('status-text');
  const progress = $('progress');
  const focusNote = $('focus-note');
  const screenBox = $('screen-box');
  const screenArea = $('screen-area');
  const startAgain = $('start-again');
  const keysPanel = $('keys');
  const keysToggle = $('keys-toggle');
  const report = $('report');
  const reportActions = $('report-actions');
  const sheet = $('report-sheet');
  const spoken = $('spoken');
  const screenText = $('screen-text');

  const timings = {start: 0, opened: 0, firstPresent: 0, firstPicture: 0, keys: []};
  const veltrane = {term: null, timings, renderer: 'dom', webglWanted: false, exitStatus: null,
                    cells: null, testInProgress: false, failure: null, page: null};
  window.veltrane = veltrane;

  // ---- When it cannot start: the reason in words, and what to do ----

  const fail = (reason, ...advice) => {
    if (veltrane.failure) return;
    veltrane.failure = reason;
    const status = $('status');
    status.classList.add('failed');
    statusText.textContent = '';
    progress.hidden = true;
    statusText.append(reason, ...advice);
  };
  const code = (text) => Object.assign(document.createElement('code'), {textContent: text});

  if (location.protocol === 'file:') {
    fail('Veltrane cannot start from a file opened on the disk: browsers refuse to load its ' +
         'program from there. ', 'Serve the folder instead, for example with ', code('make web-run'),
         ', and open the address it prints (http://127.0.0.1:8037/).');
  } else if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser has no WebAssembly, or it is turned off, and Veltrane needs it. ',
         'Turn it on or use a browser that has it.');
  }

  const programFailed = (failure) => {
    fail('Veltrane could not start: its program (veltrane.wasm) did not load or run. ',
         `The browser said: ${failure && failure.message ? failure.message : failure}. `,
         'Check the connection and reload the page.');
  };

  // ---- The program's first run starts before the terminal emulator is in ----

  // The program is in before the terminal emulator (the larger file), and its WebAssembly
  // compiles and its first screen is made meanwhile. Until the page is ready, what it hands
  // the page waits here in order (the cells copied: they are a view of its memory); then it
  // goes to the page, and from there on straight through.
  let pageTarget = null;
  const pendingCalls = [];
  const forwardingPage = {};
  for (const name of ['setGlyphs', 'present', 'nextInput', 'offerReport', 'announce', 'ended',
                      'showPicture', 'hidePicture']) {
    forwardingPage[name] = (...args) => {
      if (pageTarget) return pageTarget[name](...args);
      if (name === 'present') args[0] = Uint16Array.from(args[0]);
      return new Promise((resolve) => pendingCalls.push(() => resolve(pageTarget[name](...args))));
    };
  }
  const runProgram = (page) => new Promise((resolve) =>
    resolve(createVeltrane({page, print: () => {}, printErr: (text) => console.error(text)})));
  // The first run begins when the program's script has run, which may be before the page is
  // ready or after it (the script is not deferred).
  let beginFirstRun = null;
  const firstRun = new Promise((resolve) => { beginFirstRun = resolve; })
    .then(() => runProgram(forwardingPage));
  firstRun.catch(programFailed);
  const startFirstRun = () => {
    if (veltrane.failure || !beginFirstRun || typeof createVeltrane !== 'function') return;
    timings.start = performance.now();
    beginFirstRun();
    beginFirstRun = null;
  };
  // Hands the first run to the page, with what it said meanwhile.
  const adoptFirstRun = (page) => {
    pageTarget = page;
    for (const call of pendingCalls.splice(0)) call();
    return firstRun;
  };

  // The parts to load, counted as they arrive. A script that fails to load says which.
  const kParts = {'xterm.js': 'the terminal emulator', 'veltrane.js': 'the program'};
  let loaded = 0;
  const stepDone = (next) => {
    progress.value = ++loaded;
    if (!veltrane.failure) statusText.textContent = `${next}\u2026`;
  };
  const partOf = (target) => target instanceof HTMLScriptElement &&
                             Object.keys(kParts).find((name) => target.src.endsWith('/' + name));
  // (On the document: a load event never goes on to the window.)
  document.addEventListener('load', (event) => {
    const part = partOf(event.target);
    if (part === 'veltrane.js') {
      stepDone('Loading Veltrane: the terminal emulator');
      startFirstRun();
    } else if (part) {
      stepDone('Loading Veltrane: the font');
    }
  }, true);
  window.addEventListener('error', (event) => {
    const part = partOf(event.target);
    if (part) {
      fail(`A part of Veltrane, ${kParts[part]} (${part}), could not be loaded. `,
           'Check the connection and reload the page; if it goes on, the site is incomplete: ',
           code('make web'), ' builds it whole.');
    }
  }, true);
  if (!veltrane.failure) statusText.textContent = 'Loading Veltrane: the program\u2026';
  // (The program's script, which need not wait for the document, may have run already.)
  startFirstRun();

  // ---- Reduced motion: the cursor and the blinking text stay steady ----

  const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

  document.addEventListener('DOMContentLoaded', () => {
    if (!veltrane.failure) begin();
  });

  function begin() {
    const term = new Terminal({
      cols: kColumns, rows: kRows, scrollback: 0, theme,
      fontFamily: '"Veltrane Mono", monospace', fontSize: 18, lineHeight: 1,
      cursorStyle: 'underline', cursorBlink: !reducedMotion.matches,
      drawBoldTextInBrightColors: false, allowTransparency: false, convertEol: false,
      disableStdin: false,
    });
    veltrane.term = term;

    // What the page knows of the running program.
    let glyphs = [];        // the Unicode text of every code page 437 byte
    let shown = new Uint16Array(kRows * kColumns).fill(0xffff);
    let input = [];         // bytes typed and not yet read
    let waiting = null;     // the program's read, waiting for bytes: {capacity, resolve}
    let running = false;
    let blinkCells = [];    // [index, background colour number] of every blinking cell
    let lastKey = null;     // the time of the last key not yet followed by a new picture
    let firstPictureAsked = false;

    // ---- Cells to the terminal ----

    // A full block is painted as a blank cell in the block's colour: the terminal's reverse
    // video of a space, so that the cell keeps its attribute and no glyph leaves seams.
    const sgr = (attribute, block) => {
      const foreground = terminalColour(attribute & 15);
      const background = terminalColour((attribute >> 4) & 7);
      const parts = ['0', String(foreground < 8 ? 30 + foreground : 82 + foreground),
                     String(40 + background)];
      if (attribute & 0x80) parts.push('5');
      if (block) parts.push('7');
      return '\x1b[' + parts.join(';') + 'm';
    };

    const rowTexts = Array(kRows).fill(null);
    const rowElements = Array.from({length: kRows}, () => screenText.appendChild(document.createElement('div')));
    // The screen's text for the accessibility tree: its rows, the drawing glyphs left out.
    const updateScreenText = (cells) => {
      for (let row = 0; row < kRows; ++row) {
        let text = '';
        for (let column = 0; column < kColumns; ++column) {
          const character = cells[row * kColumns + column] & 0xff;
          text += isDrawing(character) ? ' ' : glyphs[character];
        }
        text = text.trimEnd();
        if (text !== rowTexts[row]) {
          rowTexts[row] = text;
          rowElements[row].textContent = text;
        }
      }
      // A points test runs from its first question to its results: closing the tab in
      // between asks first.
      if (rowTexts[0].startsWith('Current score:')) veltrane.testInProgress = true;
      if (rowTexts[0].startsWith('RESULTS OF POINTS TEST') || rowTexts[15].includes('Please choose 1 to 6')) {
        veltrane.testInProgress = false;
      }
    };

    let startedShown = false;
    const present = (cells, cursorRow, cursorColumn, cursorVisible) => {
      if (!startedShown) {
        startedShown = true;
        statusText.textContent = kRunningStatus;
        if (!timings.firstPresent) timings.firstPresent = performance.now();
      }
      veltrane.cells = Uint16Array.from(cells);
      let out = '';
      let pen = -1;
      let next = -1;
      const blinking = [];
      for (let i = 0; i < cells.length; ++i) {
        const value = cells[i];
        const attribute = value >> 8;
        if (attribute & 0x80) blinking.push([i, (attribute >> 4) & 7]);
        if (shown[i] === value) continue;
        shown[i] = value;
        const column = i % kColumns;
        if (i !== next || column === 0) out += `\x1b[${(i - column) / kColumns + 1};${column + 1}H`;
        const block = (value & 0xff) === kFullBlock;
        if ((attribute | (block ? 0x100 : 0)) !== pen) {
          out += sgr(attribute, block);
          pen = attribute | (block ? 0x100 : 0);
        }
        out += block ? ' ' : glyphs[value & 0xff];
        next = i + 1;
      }
      out += `\x1b[${cursorRow + 1};${cursorColumn + 1}H` + (cursorVisible ? '\x1b[?25h' : '\x1b[?25l');
      blinkCells = blinking;
      updateScreenText(cells);
      const keyTime = lastKey;
      lastKey = null;
      term.write(out, () => {
        drawBlink();
        const now = performance.now();
        if (!firstPictureAsked) {
          firstPictureAsked = true;
          onNextRender(() => {
            timings.firstPicture = performance.now();
            afterFirstPicture();
          });
        }
        if (keyTime !== null) {
          const entry = {cells: now - keyTime, drawn: 0};
          timings.keys.push(entry);
          onNextRender(() => { entry.drawn = performance.now() - keyTime; });
        }
      });
    };

    // Calls the listener once, when the terminal has next drawn its rows.
    const onNextRender = (listener) => {
      const subscription = term.onRender(() => {
        subscription.dispose();
        listener();
      });
    };

    // ---- The blink: a layer over the terminal that covers the blinking cells every other beat ----

    const blinkLayer = document.createElement('div');
    blinkLayer.className = 'blink-layer';
    let blinkOff = false;

    const drawBlink = () => {
      const screen = term.element && term.element.querySelector('.xterm-screen');
      if (!screen) return;
      if (blinkLayer.parentNode !== screen) screen.appendChild(blinkLayer);
      const width = screen.clientWidth / kColumns;
      const height = screen.clientHeight / kRows;
      blinkLayer.textContent = '';
      for (let k = 0; k < blinkCells.length;) {
        const [start, background] = blinkCells[k];
        let end = start + 1;
        let j = k + 1;
        while (j < blinkCells.length && blinkCells[j][0] === end && blinkCells[j][1] === background &&
               end % kColumns !== 0) {
          ++end;
          ++j;
        }
        const cover = document.createElement('span');
        cover.style.left = `${(start % kColumns) * width}px`;
        cover.style.top = `${Math.floor(start / kColumns) * height}px`;
        cover.style.width = `${(end - start) * width}px`;
        cover.style.height = `${height}px`;
        cover.style.background = kPcColours[background];
        cover.dataset.cells = `${start}-${end}`;
        blinkLayer.appendChild(cover);
        k = j;
      }
      blinkLayer.hidden = !blinkOff;
    };
    setInterval(() => {
      blinkOff = !blinkOff && !reducedMotion.matches;
      blinkLayer.hidden = !blinkOff;
    }, kBlinkHalfPeriod);
    reducedMotion.addEventListener('change', () => {
      term.options.cursorBlink = !reducedMotion.matches;
    });

    // ---- The screen's size: the largest font whose 80 by 25 cells fit the space ----

    const cssCanvas = () => {
      const dimensions = term._core._renderService.dimensions.css.canvas;
      return [dimensions.width, dimensions.height];
    };
    // The size of the 80 by 25 cells at a font size, in CSS pixels, as the renderer will make
    // them from a glyph measured at another size: in whole device pixels per cell with the
    // WebGL renderer, as the renderers reckon.
    const predicted = (glyph, measuredAt, size) => {
      const ratio = window.devicePixelRatio || 1;
      const width = glyph.width * size / measuredAt * ratio;
      const cell = [veltrane.renderer === 'webgl' ? Math.floor(width) : width,
                    Math.ceil(glyph.height * size / measuredAt * ratio)];
      return [Math.round(cell[0] * kColumns / ratio), Math.round(cell[1] * kRows / ratio)];
    };
    const room = () => {
      const padding = 2 * parseFloat(getComputedStyle(screenBox).paddingLeft);
      return [screenArea.clientWidth - padding, screenArea.clientHeight - padding];
    };
    const within = ([width, height], [roomWidth, roomHeight]) => width <= roomWidth && height <= roomHeight;
    // The largest font size in quarter points whose cells fit the room.
    const fontSizeFor = (glyph, measuredAt) => {
      const space = room();
      const [width, height] = predicted(glyph, measuredAt, measuredAt);
      let size = Math.max(4, Math.floor(4 * measuredAt * Math.min(space[0] / width, space[1] / height)) / 4);
      while (size > 4 && !within(predicted(glyph, measuredAt, size), space)) size -= 0.25;
      while (within(predicted(glyph, measuredAt, size + 0.25), space)) size += 0.25;
      return size;
    };
    // Every glyph of the font is as wide as its cell. The default renderer measures each
    // character's width before it first draws it, a layout of the page each time (some 50
    // on the first picture); it is told the widths at once instead. (Its cache is internal
    // to xterm.js: where it is not found, the renderer measures as usual.)
    const knowWidths = () => {
      const renderer = term._core._renderService._renderer.value;
      const cache = renderer && renderer._widthCache;
      if (!cache || !(cache._flat instanceof Float32Array) || !(cache._holey instanceof Map)) return;
      const width = cache.get('W', false, false);
      if (!(width > 0)) return;
      for (const glyph of glyphs) {
        const code = glyph.codePointAt(0);
        if (code < cache._flat.length) {
          cache._flat[code] = width;
        } else {
          cache._holey.set(glyph, width);
        }
      }
    };
    // The terminal at the size that fits, drawn again only when the size changes; should the
    // renderer round otherwise than predicted, smaller until the cells it made fit.
    const fit = () => {
      if (!term.element) return;
      const space = room();
      if (space[0] <= 0 || space[1] <= 0) return;
      let size = fontSizeFor(term._core._charSizeService, term.options.fontSize);
      for (;;) {
        if (term.options.fontSize !== size) term.options.fontSize = size;
        if (size <= 4 || within(cssCanvas(), space)) break;
        size -= 0.25;
      }
      screenBox.classList.add('sized');
      knowWidths();
      drawBlink();
    };
    let fitPending = false;
    const fitSoon = () => {
      if (fitPending) return;
      fitPending = true;
      requestAnimationFrame(() => {
        fitPending = false;
        fit();
      });
    };

    // ---- Keys to the program ----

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
    term.onData(send);
    // Each keystroke arrives whole: a read takes it all, or as much as fits.
    const hand = () => {
      if (!waiting || input.length === 0) return;
      const {capacity, resolve} = waiting;
      waiting = null;
      resolve(Uint8Array.from(input.splice(0, capacity)));
    };

    // The browser keeps its own keys: zoom, reload, full screen, developer tools, tabs and
    // windows, history, and every Cmd key. Shift+Tab leaves the screen, and so does Tab once
    // the program has ended; every other key is the program's.
    const kZoomKeys = new Set(['+', '=', '-', '_', '0']);
    const browserKeeps = (event) =>
      event.metaKey || ['F5', 'F11', 'F12'].includes(event.key) ||
      (event.ctrlKey && (kZoomKeys.has(event.key) || /^Numpad(Add|Subtract|0)$/.test(event.code))) ||
      (event.ctrlKey && /^[rtnw]$/i.test(event.key)) ||
      (event.ctrlKey && ['Tab', 'PageUp', 'PageDown'].includes(event.key)) ||
      (event.ctrlKey && event.shiftKey && /^[ijc]$/i.test(event.key)) ||
      (event.altKey && ['ArrowLeft', 'ArrowRight', 'Home'].includes(event.key));
    const leavesScreen = (event) =>
      event.key === 'Tab' && !event.ctrlKey && !event.altKey && (event.shiftKey || !running);
    // Keys the browser would otherwise act on itself (F1 help, F3 find, Ctrl-P print, Alt
    // menus) go to the program alone.
    const programTakes = (event) =>
      /^F([1-9]|1[0-2])$/.test(event.key) || event.ctrlKey || event.altKey;
    term.attachCustomKeyEventHandler((event) => {
      if (browserKeeps(event) || leavesScreen(event)) return false;
      if (event.type === 'keydown' && programTakes(event)) event.preventDefault();
      return true;
    });

    // ---- The focus: shown plainly, and given back by a click anywhere but on a control ----

    const kHere = 'Keys go to the program. Shift+Tab leaves the screen.';
    const touch = window.matchMedia('(pointer: coarse)');
    const updateFocus = () => {
      const here = document.activeElement === term.textarea;
      screenBox.classList.toggle('focused', here);
      focusNote.classList.toggle('away', !here);
      focusNote.textContent = here ? kHere
        : touch.matches ? 'Tap the screen to type on the keyboard; the keys below work at any time.'
        : 'The screen does not have the focus: click it, or Tab to it, to type.';
    };
    const focusScreen = () => {
      term.focus();
      updateFocus();
    };
    document.addEventListener('click', (event) => {
      if (!term.element || event.target.closest('button, a, input, select, textarea, summary, #keys')) return;
      // A selection made in the sheet or the text stays for copying.
      const selection = window.getSelection();
      if (selection && !selection.isCollapsed && !term.element.contains(event.target)) return;
      focusScreen();
    });

    // ---- The on-screen keys, for a finger ----

    const kKeys = [
      ['1', '1'], ['2', '2'], ['3', '3'], ['4', '4'], ['5', '5'], ['6', '6'], ['7', '7'], ['8', '8'],
      ['9', '9'], ['0', '0'], ['y', 'y'], ['n', 'n'], ['P', 'P'], ['Esc', '\x1b', 'Escape'],
      ['Ctrl-C', '\x03', 'Control C'], ['\u232b', '\x7f', 'Backspace'],
      ['Home', '\x1b[H'], ['PgUp', '\x1b[5~', 'Page Up'], ['PgDn', '\x1b[6~', 'Page Down'],
      ['End', '\x1b[F'], ['Space', ' '], ['Enter', '\r', 'Enter', 'wide'],
    ];
    for (const [label, bytes, name, wide] of kKeys) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.dataset.key = name || label;
      if (name && name !== label) button.setAttribute('aria-label', name);
      if (wide) button.className = wide;
      // The key does not take the focus from the screen; it types.
      button.addEventListener('mousedown', (event) => event.preventDefault());
      button.addEventListener('click', () => send(bytes));
      keysPanel.appendChild(button);
    }
    const showKeys = (shown) => {
      keysPanel.hidden = !shown;
      keysToggle.setAttribute('aria-pressed', String(shown));
      fitSoon();
    };
    showKeys(touch.matches);
    keysToggle.addEventListener('click', () => showKeys(keysPanel.hidden));

    // ---- The printed report ----

    let reportUrls = [];
    // The page as a printer would print it, in Unicode: lines broken at line feeds, carriage
    // returns dropped, tabs to the next multiple of eight, the form feed ending the sheet.
    const sheetText = (bytes) => {
      let text = '';
      let column = 0;
      for (const byte of bytes) {
        if (byte === 0x0c) break;
        if (byte === 0x0d) continue;
        if (byte === 0x0a) {
          text += '\n';
          column = 0;
        } else if (byte === 0x09) {
          do { text += ' '; } while (++column % 8 !== 0);
        } else {
          text += glyphs[byte];
          ++column;
        }
      }
      return text;
    };
    // The sheet shows, and the three ways to take it away are offered; nothing is downloaded
    // until it is asked for.
    const offerReport = (bytes) => {
      for (const url of reportUrls) URL.revokeObjectURL(url);
      const text = sheetText(bytes);
      reportUrls = [
        URL.createObjectURL(new Blob([text], {type: 'text/plain;charset=utf-8'})),
        URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'})),
      ];
      $('report-text').href = reportUrls[0];
      $('report-prn').href = reportUrls[1];
      sheet.textContent = text;
      report.hidden = false;
      reportActions.hidden = false;
      fitSoon();
    };
    veltrane.offerReport = offerReport;
    for (const id of ['report-text', 'report-prn']) {
      $(id).addEventListener('click', focusScreen);
    }
    $('report-print').addEventListener('click', () => {
      window.print();
      focusScreen();
    });
    $('report-close').addEventListener('click', () => {
      report.hidden = true;
      reportActions.hidden = true;
      fitSoon();
      focusScreen();
    });

    // ---- Leaving mid-test asks first ----

    window.addEventListener('beforeunload', (event) => {
      if (!running || !veltrane.testInProgress) return;
      event.preventDefault();
      event.returnValue = '';
    });

    // ---- The program ----

    const kRunningStatus = 'Veltrane is running. Ctrl-C ends it.';
    const page = {
      setGlyphs: (table) => { glyphs = Array.from(table, (point) => String.fromCodePoint(point)); },
      present,
      nextInput: (capacity) => new Promise((resolve) => {
        waiting = {capacity, resolve};
        hand();
      }),
      offerReport: (bytes) => veltrane.offerReport(bytes),
      // What the screen newly says at a wait for a key (plain lines), which a screen reader
      // speaks once.
      announce: (text) => { spoken.textContent = text; },
      // A picture in the screen's place (the map), with its words; and the cells again.
      showPicture: (words) => import('./picture.js').then((m) => m.showPicture(screenBox, words)),
      hidePicture: () => import('./picture.js').then((m) => m.hidePicture()),
      ended: (exitStatus) => {
        running = false;
        waiting = null;
        input = [];
        veltrane.exitStatus = exitStatus;
        veltrane.testInProgress = false;
        statusText.textContent = exitStatus === 0 ? 'Veltrane has ended. Press Enter or'
                                                  : 'Veltrane was ended by Ctrl-C. Press Enter or';
        startAgain.hidden = false;
      },
    };
    veltrane.page = page;
    startAgain.addEventListener('click', () => start());

    const start = () => {
      statusText.textContent = 'Starting Veltrane\u2026';
      startedShown = false;
      startAgain.hidden = true;
      shown.fill(0xffff);
      input = [];
      waiting = null;
      running = true;
      veltrane.exitStatus = null;
      veltrane.testInProgress = false;
      term.reset();
      focusScreen();
      const run = pageTarget ? runProgram(page) : adoptFirstRun(page);
      run.catch((failure) => {
        running = false;
        programFailed(failure);
      });
    };

    // Full screen: the screen and its keys fill the display. Escape stays a key of the program
    // where the browser allows it (holding it down leaves full screen).
    $('full-screen').addEventListener('click', async () => {
      try {
        await $('app').requestFullscreen();
        if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock(['Escape']);
      } catch {}
      focusScreen();
    });

    // The WebGL renderer comes once the first picture is on the page, so that it does not
    // hold the first picture up; until then, and where there is no WebGL, xterm.js draws
    // with its own renderer.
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
            fitSoon();
          });
          term.loadAddon(webgl);
          veltrane.renderer = 'webgl';
        } catch {
          veltrane.renderer = 'dom';
        }
        fit();
      };
      document.head.appendChild(script);
    };
    const afterFirstPicture = () => {
      progress.hidden = true;
      loadWebgl();
      // Kept for a visit without the network; a new build replaces what it keeps.
      if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
    };

    new ResizeObserver(fitSoon).observe(screenArea);
    // The program runs at once (its first run began when its script came), and what it draws
    // while the font loads waits in the terminal's cells. The terminal then opens at the font
    // size that fits, measured as the terminal measures it, so that the first picture is
    // drawn once.
    startFirstRun();
    start();
    document.fonts.load('18px "Veltrane Mono"', '\u2588').finally(() => {
      if (veltrane.failure) return;
      progress.value = ++loaded;
      const probe = document.createElement('span');
      probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;' +
                            'font:100px/normal "Veltrane Mono",monospace';
      probe.textContent = 'W'.repeat(32);
      document.body.appendChild(probe);
      const glyph = probe.getBoundingClientRect();
      probe.remove();
      term.options.fontSize = fontSizeFor({width: glyph.width / 32, height: glyph.height}, 100);
      term.open($('terminal'));
      timings.opened = performance.now();
      term.textarea.addEventListener('focus', updateFocus);
      term.textarea.addEventListener('blur', updateFocus);
      fit();
      focusScreen();
    });
  }
})();
