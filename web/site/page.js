// The page of the browser edition: the terminal emulator with the program's cells on it, the
// keys handed to the program, the blink, the printed report, and starting the program again.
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
  // Keys the browser would act on itself: while the terminal has focus they go to the program.
  const browserKey = (event) =>
    /^F([1-9]|1[0-2])$/.test(event.key) || event.ctrlKey || event.altKey || event.metaKey;

  const status = document.getElementById('status');
  const report = document.getElementById('report');
  const sheet = document.getElementById('report-sheet');
  const download = document.getElementById('report-download');

  const term = new Terminal({
    cols: kColumns, rows: kRows, scrollback: 0, theme,
    fontFamily: '"Veltrane Mono", monospace', fontSize: 18, lineHeight: 1,
    cursorStyle: 'underline', cursorBlink: true, drawBoldTextInBrightColors: false,
    allowTransparency: false, convertEol: false, disableStdin: false,
  });
  term.attachCustomKeyEventHandler((event) => {
    if (event.type === 'keydown' && browserKey(event)) event.preventDefault();
    return true;
  });

  // What the page knows of the running program.
  let glyphs = [];        // the Unicode text of every code page 437 byte
  let shown = new Uint16Array(kRows * kColumns).fill(0xffff);
  let input = [];         // bytes typed and not yet read
  let waiting = null;     // the program's read, waiting for bytes: {capacity, resolve}
  let running = false;
  let blinkCells = [];    // [index, background colour number] of every blinking cell
  const timings = {start: 0, firstPicture: 0, keys: []};
  let lastKey = null;     // the time of the last key not yet followed by a new picture
  let firstPictureAsked = false;

  // ---- Cells to the terminal ----

  const sgr = (attribute) => {
    const foreground = terminalColour(attribute & 15);
    const background = terminalColour((attribute >> 4) & 7);
    const parts = ['0', String(foreground < 8 ? 30 + foreground : 82 + foreground),
                   String(40 + background)];
    if (attribute & 0x80) parts.push('5');
    return '\x1b[' + parts.join(';') + 'm';
  };

  const present = (cells, cursorRow, cursorColumn, cursorVisible) => {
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
      if (attribute !== pen) {
        out += sgr(attribute);
        pen = attribute;
      }
      out += glyphs[value & 0xff];
      next = i + 1;
    }
    out += `\x1b[${cursorRow + 1};${cursorColumn + 1}H` + (cursorVisible ? '\x1b[?25h' : '\x1b[?25l');
    blinkCells = blinking;
    const keyTime = lastKey;
    lastKey = null;
    term.write(out, () => {
      drawBlink();
      const now = performance.now();
      if (!firstPictureAsked) {
        firstPictureAsked = true;
        onNextRender(() => { timings.firstPicture = performance.now(); });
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
    blinkOff = !blinkOff;
    blinkLayer.hidden = !blinkOff;
  }, kBlinkHalfPeriod);

  // ---- Keys to the program ----

  const encoder = new TextEncoder();
  term.onData((data) => {
    if (!running) {
      if (data === '\r') start();
      return;
    }
    if (lastKey === null) lastKey = performance.now();
    for (const byte of encoder.encode(data)) input.push(byte);
    hand();
  });
  // Each keystroke arrives whole: a read takes it all, or as much as fits.
  const hand = () => {
    if (!waiting || input.length === 0) return;
    const {capacity, resolve} = waiting;
    waiting = null;
    resolve(Uint8Array.from(input.splice(0, capacity)));
  };

  // ---- The printed report ----

  let reportUrl = null;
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
  const offerReport = (bytes) => {
    if (reportUrl) URL.revokeObjectURL(reportUrl);
    reportUrl = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    download.href = reportUrl;
    sheet.textContent = sheetText(bytes);
    report.hidden = false;
    download.click();
    term.focus();
  };
  document.getElementById('report-print').addEventListener('click', () => window.print());
  document.getElementById('report-close').addEventListener('click', () => {
    report.hidden = true;
    term.focus();
  });

  // ---- The program ----

  const kRunningStatus = 'Keys go to the program while it has the focus. Ctrl-C ends it.';
  const page = {
    setGlyphs: (table) => { glyphs = Array.from(table, (point) => String.fromCodePoint(point)); },
    present,
    nextInput: (capacity) => new Promise((resolve) => {
      waiting = {capacity, resolve};
      hand();
    }),
    offerReport: (bytes) => veltrane.offerReport(bytes),
    // The words of each new screen, which a screen reader speaks once.
    announce: (text) => { document.getElementById('spoken').textContent = text; },
    ended: (exitStatus) => {
      running = false;
      waiting = null;
      input = [];
      veltrane.exitStatus = exitStatus;
      status.textContent = exitStatus === 0 ? 'Veltrane has ended. ' : 'Veltrane was ended by Ctrl-C. ';
      const again = document.createElement('button');
      again.id = 'start-again';
      again.textContent = 'Start again';
      again.addEventListener('click', start);
      status.append(again, ' or press Enter.');
    },
  };

  const start = () => {
    status.textContent = kRunningStatus;
    shown.fill(0xffff);
    input = [];
    waiting = null;
    running = true;
    veltrane.exitStatus = null;
    term.reset();
    term.focus();
    createVeltrane({page, print: () => {}, printErr: (text) => console.error(text)});
  };

  // Full screen keeps even the keys a browser reserves for itself (Ctrl-W, Ctrl-T, Ctrl-N).
  document.getElementById('full-screen').addEventListener('click', async () => {
    await document.documentElement.requestFullscreen();
    if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock();
    term.focus();
  });

  const hasWebgl = () => {
    try {
      return !!document.createElement('canvas').getContext('webgl2');
    } catch {
      return false;
    }
  };

  const veltrane = {term, timings, offerReport, renderer: 'dom', exitStatus: null};
  window.veltrane = veltrane;

  document.fonts.load('18px "Veltrane Mono"', '\u2588').then(() => {
    term.open(document.getElementById('terminal'));
    if (hasWebgl()) {
      try {
        const webgl = new WebglAddon.WebglAddon();
        webgl.onContextLoss(() => {
          webgl.dispose();
          veltrane.renderer = 'dom';
        });
        term.loadAddon(webgl);
        veltrane.renderer = 'webgl';
      } catch (failure) {
        veltrane.renderer = 'dom';
      }
    }
    timings.start = performance.now();
    start();
  });
})();
