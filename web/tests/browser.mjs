// The browser edition in a real browser, for its test and its measurements: Debian's chromium,
// headless, driven by playwright-core, against the site served on 127.0.0.1.
import {accessSync, constants} from 'node:fs';
import {delimiter, join} from 'node:path';
import {chromium} from 'playwright-core';

import {serveSite} from '../serve.mjs';

// The system's chromium, found on PATH: never a browser that playwright downloads.
export function systemChromium() {
  for (const directory of (process.env.PATH || '').split(delimiter)) {
    if (!directory.startsWith('/')) continue;
    const candidate = join(directory, 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {}
  }
  throw new Error('chromium is not on PATH (apt-get install chromium; make web-deps does)');
}

// The machine reaches no network: nothing in the background may try.
const kQuietArguments = [
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run', '--disable-default-apps', '--disable-extensions',
];
// WebGL without a GPU, through SwiftShader; where even that is missing the page falls back to
// xterm.js's default renderer by itself.
const kWebglArguments = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'];

// WebGL turned off, as in a browser without it.
const kNoWebglArguments = ['--disable-webgl', '--disable-3d-apis'];

// The browser and the served site; close() ends both.
export async function startBrowser(site, {webgl = true} = {}) {
  const {server, url} = await serveSite(site);
  const browser = await chromium.launch({
    executablePath: systemChromium(),
    headless: true,
    args: [...kQuietArguments, ...(webgl ? kWebglArguments : kNoWebglArguments)],
  });
  return {
    browser,
    url,
    close: async () => {
      await browser.close();
      // Connections a browser left open (kept alive, or cut off by its crash) end with it.
      server.closeAllConnections();
      await new Promise((done) => server.close(done));
    },
  };
}

// A new page at the site, once the terminal shows the program's picture (after the page's own
// first picture); every error the page or
// its console reports is kept in page.problems, and so is every breach of the site's content
// security policy.
export async function openProgram(session, options = {}, {wait = true} = {}) {
  const context = await session.browser.newContext({acceptDownloads: true, ...options});
  const page = await context.newPage();
  page.problems = [];
  await page.exposeFunction('reportPolicyViolation', (text) => page.problems.push(text));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      window.reportPolicyViolation(`content security policy: ${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  page.on('pageerror', (error) => page.problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    // xterm.js says so when a piece of its idle work ran long on a busy machine.
    if (/^task queue exceeded allotted deadline/.test(message.text())) return;
    if (message.type() === 'error' || message.type() === 'warning') {
      page.problems.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('requestfailed', (request) => page.problems.push(`request failed: ${request.url()}`));
  await page.goto(session.url);
  if (wait) await page.waitForFunction(() => window.veltrane && window.veltrane.timings.terminal > 0);
  return page;
}

// The picture of the terminal's screen, read back from its buffer, in the format of the golden
// pictures of the end-to-end suite (tests/support/picture.h): a cursor line, the glyph rows,
// an empty line, the attribute rows and a legend. A cell in the terminal's default colours,
// which the program never asks for, shows as '?'. The page paints a full block as a space in
// reverse video (its colours kept): it reads back as the block.
export function picture(page) {
  return page.evaluate(() => {
    const term = window.veltrane.term;
    const buffer = term.buffer.active;
    const pcColour = (n) => (n & 8) | ((n & 1) << 2) | (n & 2) | ((n & 4) >> 2);
    const legend = new Map();
    let glyphs = '';
    let attributes = '';
    for (let row = 0; row < term.rows; ++row) {
      const line = buffer.getLine(buffer.viewportY + row);
      for (let column = 0; column < term.cols; ++column) {
        const cell = line.getCell(column);
        const chars = cell.getChars() || ' ';
        const glyph = cell.isInverse() && chars === ' ' ? '\u2588' : chars;
        glyphs += glyph;
        if (!cell.isFgPalette() || !cell.isBgPalette() || cell.getBgColor() > 7) {
          attributes += '?';
          continue;
        }
        let value = pcColour(cell.getFgColor()) | (pcColour(cell.getBgColor()) << 4) |
                    (cell.isBlink() ? 0x80 : 0);
        const blank = glyph === ' ' && !cell.isUnderline();
        if (blank) value = (value & 0x70) | 0x07;
        if (blank && value === 0x07) {
          attributes += '.';
        } else if (value < 16) {
          attributes += '0123456789ABCDEF'[value];
        } else {
          if (!legend.has(value)) legend.set(value, String.fromCharCode(97 + (legend.size % 26)));
          attributes += legend.get(value);
        }
      }
      glyphs += '|\n';
      attributes += '|\n';
    }
    const hidden = term._core.coreService.isCursorHidden;
    let text = `cursor ${buffer.cursorY} ${buffer.cursorX} ${hidden ? 'hidden' : 'shown'}\n`;
    text += glyphs + '\n' + attributes + 'legend';
    for (const [value, letter] of [...legend].sort((a, b) => a[0] - b[0])) {
      text += ` ${letter}=${value.toString(16).toUpperCase().padStart(2, '0')}`;
    }
    return text + '\n';
  });
}

// A picture (in the format above) as a person sees it, as the end-to-end suite compares them
// (tests/support/picture.h): a steady full block hides its background, so a dark one is the
// blank of its colour and a bright one a block on black. A blank in colour C and a block in
// colour C are then the same. The legend's letters are given again in the order they come.
export function seenPicture(text) {
  const lines = text.split('\n');
  const gap = lines.indexOf('', 1);
  const legendLine = lines.findIndex((line) => line.startsWith('legend'));
  if (gap < 0 || legendLine < 0) return text;
  const legend = new Map();
  for (const entry of lines[legendLine].split(' ').slice(1)) {
    const [letter, hex] = entry.split('=');
    legend.set(letter, parseInt(hex, 16));
  }
  const valueOf = (mark) => (mark === '.' ? 0x07 : /[0-9A-F]/.test(mark) ? parseInt(mark, 16)
                                                                           : legend.get(mark));
  const letters = new Map();
  const markOf = (value, blank) => {
    if (blank && (value & 0x70) === 0) return '.';
    if (value < 16) return '0123456789ABCDEF'[value];
    if (!letters.has(value)) letters.set(value, String.fromCharCode(97 + (letters.size % 26)));
    return letters.get(value);
  };
  const glyphRows = lines.slice(1, gap);
  const markRows = lines.slice(gap + 1, legendLine);
  if (glyphRows.length !== markRows.length) return text;
  const seenGlyphs = [];
  const seenMarks = [];
  for (let row = 0; row < glyphRows.length; ++row) {
    const glyphs = [...glyphRows[row]];
    const marks = [...markRows[row]];
    let glyphLine = '';
    let markLine = '';
    for (let column = 0; column < glyphs.length; ++column) {
      let glyph = glyphs[column];
      const mark = marks[column];
      if (mark === '|' || mark === undefined || mark === '?' || glyph === '|') {
        glyphLine += glyph;
        markLine += mark ?? '';
        continue;
      }
      let value = valueOf(mark);
      if (glyph === '\u2588' && (value & 0x80) === 0) {
        const colour = value & 0x0F;
        if (colour < 8) {
          glyph = ' ';
          value = (colour << 4) | 0x07;
        } else {
          value = colour;
        }
      }
      glyphLine += glyph;
      markLine += markOf(value, glyph === ' ');
    }
    seenGlyphs.push(glyphLine);
    seenMarks.push(markLine);
  }
  let legendText = 'legend';
  for (const [value, letter] of [...letters].sort((a, b) => a[0] - b[0])) {
    legendText += ` ${letter}=${value.toString(16).toUpperCase().padStart(2, '0')}`;
  }
  return [lines[0], ...seenGlyphs, '', ...seenMarks, legendText, ...lines.slice(legendLine + 1)]
      .join('\n');
}

// The text of one row of the screen.
export function rowText(page, row) {
  return page.evaluate((row) => {
    const buffer = window.veltrane.term.buffer.active;
    return buffer.getLine(buffer.viewportY + row).translateToString(true).trimEnd();
  }, row);
}

// Waits until the page has its WebGL renderer (loaded after the first picture) and its
// screen fitted to the window.
export async function settled(page) {
  await page.waitForFunction(() => window.veltrane.renderer === 'webgl' || !window.veltrane.webglWanted);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

export function screenText(page) {
  return page.evaluate(() => {
    const term = window.veltrane.term;
    const buffer = term.buffer.active;
    const rows = [];
    for (let row = 0; row < term.rows; ++row) {
      rows.push(buffer.getLine(buffer.viewportY + row).translateToString(true).trimEnd());
    }
    return rows.join('\n');
  });
}

// Waits until the condition on the page holds; false when it did not within the time.
export async function waitUntil(condition, milliseconds = 5000) {
  const end = Date.now() + milliseconds;
  for (;;) {
    if (await condition()) return true;
    if (Date.now() > end) return false;
    await new Promise((done) => setTimeout(done, 10));
  }
}

export const waitForText = (page, text, milliseconds) =>
  waitUntil(async () => (await screenText(page)).includes(text), milliseconds);

// One key as the page's keyboard delivers it to the focused terminal.
export async function press(page, key) {
  await page.keyboard.press(key);
}

export async function type(page, text) {
  for (const character of text) {
    await page.keyboard.press(character === '\r' ? 'Enter' : character);
  }
}
