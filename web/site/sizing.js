// The screen's size: the largest font whose 80 by 25 cells fit the room, in whole device pixels
// per cell where the renderer draws so. Zoomed in with a mouse or touchpad (a device pixel ratio
// above 1: a phone's pinch zoom changes no layout), the cells never get smaller than text of
// the page's own size: where 80 columns then no longer fit, the page scrolls to them in both
// directions, and the cursor's row is kept in view as keys are typed.
import {kColumns, kRows} from './cells.js';

// The screen's smallest font once the page is zoomed in, in CSS pixels: about the page's own
// text, and larger in device pixels than the cells of a whole window at 100 %.
export const kZoomedFontSize = 14;
// What the words under an upright screen keep at least, of the room's height.
const kWordsLeast = 120;

// The font's glyph, once the font is in: its width and height at 100 px, as the terminal will
// measure it (every glyph of the font is as wide as the others).
export async function measureGlyph() {
  try {
    await document.fonts.load('18px "Veltrane Mono"', '\u2588');
  } catch {}
  const probe = document.createElement('span');
  probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;' +
                        'font:100px/normal "Veltrane Mono",monospace';
  probe.textContent = 'W'.repeat(32);
  document.body.appendChild(probe);
  const box = probe.getBoundingClientRect();
  probe.remove();
  return {width: box.width / 32, height: box.height};
}

// term(): the terminal emulator, once it is there; before, the size is only reckoned.
export function createSizing({term: terminal, app, screenArea, screenBox, words, renderer, glyphs}) {
  const fine = window.matchMedia('(pointer: fine)');
  const least = () => (window.devicePixelRatio > 1 && fine.matches ? kZoomedFontSize : 4);

  const cssCanvas = () => {
    const dimensions = terminal()._core._renderService.dimensions.css.canvas;
    return [dimensions.width, dimensions.height];
  };
  // The size of the 80 by 25 cells at a font size, in CSS pixels, as the renderer will make
  // them from a glyph measured at another size: in whole device pixels per cell with the
  // WebGL renderer, as the renderers reckon.
  const predicted = (glyph, measuredAt, size) => {
    const ratio = window.devicePixelRatio || 1;
    const width = glyph.width * size / measuredAt * ratio;
    const cell = [renderer() === 'webgl' ? Math.floor(width) : width,
                  Math.ceil(glyph.height * size / measuredAt * ratio)];
    return [Math.round(cell[0] * kColumns / ratio), Math.round(cell[1] * kRows / ratio)];
  };
  // The room the page's layout gives the screen, as it is when not zoomed in.
  const room = () => {
    const zoomed = app.classList.contains('zoomed');
    if (zoomed) app.classList.remove('zoomed');
    const padding = 2 * parseFloat(getComputedStyle(screenBox).paddingLeft);
    const wordsShown = getComputedStyle(words).display !== 'none';
    const space = [screenArea.clientWidth - padding,
                   screenArea.clientHeight - padding - (wordsShown ? kWordsLeast : 0)];
    if (zoomed) app.classList.add('zoomed');
    return space;
  };
  const within = ([width, height], [roomWidth, roomHeight]) => width <= roomWidth && height <= roomHeight;
  // The largest font size in quarter points whose cells fit the space, and never below the
  // least; true as its second half where the cells then need more than the space.
  const fontSizeFor = (glyph, measuredAt, space = room()) => {
    const [width, height] = predicted(glyph, measuredAt, measuredAt);
    let size = Math.max(4, Math.floor(4 * measuredAt * Math.min(space[0] / width, space[1] / height)) / 4);
    while (size > 4 && !within(predicted(glyph, measuredAt, size), space)) size -= 0.25;
    while (within(predicted(glyph, measuredAt, size + 0.25), space)) size += 0.25;
    return size;
  };
  const sizeFor = (glyph, measuredAt) => {
    const space = room();
    const size = fontSizeFor(glyph, measuredAt, space);
    return {size: Math.max(size, least()), space};
  };
  // Every glyph of the font is as wide as its cell. The default renderer measures each
  // character's width before it first draws it, a layout of the page each time (some 50 on the
  // first picture); it is told the widths at once instead. (Its cache is internal to xterm.js:
  // where it is not found, the renderer measures as usual.)
  const knowWidths = () => {
    const active = terminal()._core._renderService._renderer.value;
    const cache = active && active._widthCache;
    if (!cache || !(cache._flat instanceof Float32Array) || !(cache._holey instanceof Map)) return;
    const width = cache.get('W', false, false);
    if (!(width > 0)) return;
    for (const glyph of glyphs()) {
      const point = glyph.codePointAt(0);
      if (point < cache._flat.length) {
        cache._flat[point] = width;
      } else {
        cache._holey.set(glyph, width);
      }
    }
  };

  let afterFit = () => {};
  // The terminal at the size that fits, drawn again only when the size changes; should the
  // renderer round otherwise than predicted, smaller until the cells it made fit (never below
  // the least). Zoomed in past the room, the page lays the screen out to scroll.
  const fit = () => {
    const term = terminal();
    if (!term || !term.element) return;
    let {size, space} = sizeFor(term._core._charSizeService, term.options.fontSize);
    if (space[0] <= 0 || space[1] <= 0) return;
    for (;;) {
      if (term.options.fontSize !== size) term.options.fontSize = size;
      if (size <= least() || within(cssCanvas(), space)) break;
      size -= 0.25;
    }
    app.classList.toggle('zoomed', !within(cssCanvas(), space));
    screenBox.classList.add('sized');
    knowWidths();
    afterFit();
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

  // A mark over the cursor's cell, scrolled into view when the screen is larger than the window.
  const cursorMark = document.createElement('span');
  cursorMark.className = 'cursor-mark';
  const showCursor = (row, column) => {
    const term = terminal();
    const screen = term && term.element && term.element.querySelector('.xterm-screen');
    if (!screen || !app.classList.contains('zoomed')) return;
    if (cursorMark.parentNode !== screen) screen.appendChild(cursorMark);
    const width = screen.clientWidth / kColumns;
    const height = screen.clientHeight / kRows;
    Object.assign(cursorMark.style, {left: `${column * width}px`, top: `${row * height}px`,
                                     width: `${width}px`, height: `${height}px`});
    cursorMark.scrollIntoView({block: 'nearest', inline: 'nearest'});
  };

  new ResizeObserver(fitSoon).observe(screenArea);

  return {
    fit,
    fitSoon,
    showCursor,
    // The font size the terminal opens at, from a glyph of the font measured at a size.
    openingSize: (glyph, measuredAt) => sizeFor(glyph, measuredAt).size,
    // The 80 by 25 cells' size in CSS pixels at that font size, as the terminal will make them,
    // with the page laid out for it (zoomed in past the room, or not).
    placeScreen(glyph, measuredAt, size) {
      const screen = predicted(glyph, measuredAt, size);
      app.classList.toggle('zoomed', !within(screen, room()));
      screenBox.classList.add('sized');
      return screen;
    },
    set afterFit(call) { afterFit = call; },
  };
}
