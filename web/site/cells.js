// The program's cells on the terminal emulator: the changed cells written as escape sequences,
// a full block as a blank in its colour, the blink as a layer over the terminal, and the rows'
// text for the accessibility tree.
import {terminalColour} from './palette.js';

export const kRows = 25;
export const kColumns = 80;
const kFullBlock = 219;
// The PC's blink: on and off about 1.9 times a second.
const kBlinkHalfPeriod = 267;
// Code page 437's shades, blocks and lines: said as nothing in the screen's text, so that a
// screen reader does not read out the sparkle and the rules one glyph at a time.
const isDrawing = (code) => code >= 176 && code <= 223;

// A full block is painted as a blank cell in the block's colour: the terminal's reverse video
// of a space, so that the cell keeps its attribute and no glyph leaves seams.
const sgr = (attribute, block) => {
  const foreground = terminalColour(attribute & 15);
  const background = terminalColour((attribute >> 4) & 7);
  const parts = ['0', String(foreground < 8 ? 30 + foreground : 82 + foreground),
                 String(40 + background)];
  if (attribute & 0x80) parts.push('5');
  if (block) parts.push('7');
  return '\x1b[' + parts.join(';') + 'm';
};

// term(): the terminal emulator, once it is there; screenText: the element that holds the rows'
// text; colours(): the palette now; reducedMotion: the media query of the system's setting.
export function createCells({term, screenText, colours, reducedMotion}) {
  let glyphs = [];  // the Unicode text of every code page 437 byte
  const shown = new Uint16Array(kRows * kColumns).fill(0xffff);
  let blinkCells = [];  // [index, background colour number] of every blinking cell

  const rowTexts = Array(kRows).fill(null);
  const rowElements = Array.from({length: kRows},
                                 () => screenText.appendChild(document.createElement('div')));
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
  };

  // ---- The blink: a layer over the terminal that covers the blinking cells every other beat ----

  const blinkLayer = document.createElement('div');
  blinkLayer.className = 'blink-layer';
  let blinkOff = false;
  const drawBlink = () => {
    const screen = term() && term().element && term().element.querySelector('.xterm-screen');
    if (!screen) return;
    if (blinkLayer.parentNode !== screen) screen.appendChild(blinkLayer);
    const width = screen.clientWidth / kColumns;
    const height = screen.clientHeight / kRows;
    const palette = colours();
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
      cover.style.background = palette[background];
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

  return {
    setGlyphs(table) { glyphs = Array.from(table, (point) => String.fromCodePoint(point)); },
    glyphs: () => glyphs,
    // After a reset of the terminal: every cell is written again.
    forget() { shown.fill(0xffff); },
    drawBlink,
    // The rows' text in the page, from the cells.
    showText: updateScreenText,
    // The changed cells and the cursor as the terminal's bytes; the blinking cells kept up to
    // date.
    write(cells, cursorRow, cursorColumn, cursorVisible) {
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
      return out;
    },
  };
}
