// The first picture, drawn before the terminal emulator is in: the program's first cells
// painted on a canvas in the screen's place, at the size the terminal will give them, so that
// the screen shows while the emulator (the page's largest file) still loads. The terminal takes
// the canvas's place once it has drawn its own first picture.
import {kColumns, kRows} from './cells.js';

const kFullBlock = 219;

export function createFirstPicture(place) {
  let canvas = null;
  return {
    // The cells (character | attribute << 8) with the glyph of each byte and the palette, in
    // the font at the size, over the 80 by 25 cells' size in CSS pixels.
    draw(cells, glyphs, colours, fontSize, [width, height]) {
      if (!canvas) {
        canvas = document.createElement('canvas');
        canvas.className = 'first-picture';
        place.appendChild(canvas);
      }
      const ratio = window.devicePixelRatio || 1;
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(height * ratio);
      canvas.style.width = `${width}px`;
      canvas.style.height = `${height}px`;
      const context = canvas.getContext('2d', {alpha: false});
      context.font = `${fontSize * ratio}px "Veltrane Mono", monospace`;
      context.textBaseline = 'middle';
      // Cell edges on whole device pixels, so that blocks side by side leave no seam.
      const xs = Array.from({length: kColumns + 1}, (_, column) => Math.round(column * canvas.width / kColumns));
      const ys = Array.from({length: kRows + 1}, (_, row) => Math.round(row * canvas.height / kRows));
      for (let row = 0; row < kRows; ++row) {
        for (let column = 0; column < kColumns; ++column) {
          const value = cells[row * kColumns + column];
          const character = value & 0xff;
          const attribute = value >> 8;
          const block = character === kFullBlock;
          const [left, right, top, bottom] = [xs[column], xs[column + 1], ys[row], ys[row + 1]];
          context.fillStyle = colours[block ? attribute & 15 : (attribute >> 4) & 7];
          context.fillRect(left, top, right - left, bottom - top);
          const glyph = glyphs[character];
          if (block || !glyph || glyph === ' ' || character === 0) continue;
          context.fillStyle = colours[attribute & 15];
          context.fillText(glyph, left, (top + bottom) / 2);
        }
      }
    },
    // Over the terminal as it opens, until it has drawn.
    overTerminal() {
      if (canvas) canvas.classList.add('over');
    },
    remove() {
      if (canvas) canvas.remove();
      canvas = null;
    },
  };
}
