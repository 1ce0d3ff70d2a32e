// The browser edition's figures (make bench prints them): what the page loads, compressed with
// gzip; the time from navigation to the first complete picture; the time from a key to the
// changed cells on the page.
//   node web/tests/figures.mjs --site build-web/site [--loads 20]
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {parseArgs} from 'node:util';
import {gzipSync} from 'node:zlib';

import {openProgram, press, rowText, startBrowser, type, waitForText, waitUntil} from './browser.mjs';

const {values: options} = parseArgs({
  options: {site: {type: 'string'}, loads: {type: 'string', default: '20'}},
});

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const ms = (value) => `${value.toFixed(2)} ms`;

const session = await startBrowser(options.site);
try {
  // What the page loads: every file it asked for, each compressed on its own with gzip -9.
  const page = await openProgram(session);
  const loaded = await page.evaluate(() =>
    performance.getEntriesByType('resource').map((entry) => new URL(entry.name).pathname));
  const files = ['index.html', ...loaded.map((path) => path.slice(1))];
  const sizes = Object.fromEntries(files.map((file) =>
    [file, gzipSync(readFileSync(join(options.site, file)), {level: 9}).length]));
  const program = sizes['veltrane.js'] + sizes['veltrane.wasm'];
  const whole = Object.values(sizes).reduce((a, b) => a + b, 0);
  console.log('What the page loads, each file compressed with gzip -9:');
  for (const [file, size] of Object.entries(sizes)) console.log(`  ${file.padEnd(22)} ${kb(size)}`);
  console.log(`  the program (veltrane.js + veltrane.wasm): ${kb(program)} (at most 100 KB)`);
  console.log(`  the whole page: ${kb(whole)} (at most 300 KB)`);
  console.log(`  renderer: ${await page.evaluate(() => window.veltrane.renderer)}`);

  // Keys: Enter and n at the menu (a whole new picture each), and digits and Backspace at a
  // number question (one cell each). Each from the key's arrival on the page to the terminal
  // holding the changed cells, and to the terminal's next drawing of its rows.
  const keys = async (count, run) => {
    const start = await page.evaluate(() => window.veltrane.timings.keys.length);
    await run();
    await waitUntil(() => page.evaluate((n) => window.veltrane.timings.keys.length >= n &&
                                               window.veltrane.timings.keys.every((k) => k.drawn > 0),
                                        start + count));
    return page.evaluate((start) => window.veltrane.timings.keys.slice(start), start);
  };
  const pictures = await keys(40, async () => {
    for (let trip = 0; trip < 20; ++trip) {
      await press(page, 'Enter');
      await waitForText(page, 'DO YOU REALLY WANT TO QUIT ?');
      await press(page, 'n');
      await waitUntil(async () => (await rowText(page, 15)).includes('Please choose 1 to 6'));
    }
  });
  await type(page, '1');
  await waitForText(page, 'Just hit ENTER to continue');
  await type(page, '\r');
  await waitForText(page, 'Just hit ENTER to start');
  await type(page, '\r');
  await waitForText(page, 'Please enter 1 to 5 above....');
  await type(page, '4');
  await waitForText(page, 'Please enter 1 to 10 above....');
  // One key, then the wait for the new picture it makes.
  const pressed = async (key) => {
    const before = await page.evaluate(() => window.veltrane.timings.keys.length);
    await press(page, key);
    await waitUntil(() => page.evaluate((n) => window.veltrane.timings.keys.length > n, before));
  };
  const echoes = await keys(40, async () => {
    for (let i = 0; i < 20; ++i) {
      await pressed('7');
      await pressed('Backspace');
    }
  });
  const all = [...pictures, ...echoes];
  console.log('From a key to the changed cells on the page (median, and the slowest):');
  for (const [name, list] of [['new pictures (Enter, n at the menu)', pictures],
                              ['echoes (a digit, Backspace)', echoes], ['all', all]]) {
    const cells = list.map((k) => k.cells);
    const drawn = list.map((k) => k.drawn);
    console.log(`  ${name}, ${list.length} keys: in the terminal's cells ${ms(median(cells))} ` +
                `(slowest ${ms(Math.max(...cells))}); drawn ${ms(median(drawn))} ` +
                `(slowest ${ms(Math.max(...drawn))})`);
  }
  await page.context().close();

  // Navigation to the first complete picture, over fresh loads (each a new browser context,
  // with nothing cached).
  const firsts = [];
  const opens = [];
  for (let load = 0; load < Number(options.loads); ++load) {
    const fresh = await openProgram(session);
    const timings = await fresh.evaluate(() => window.veltrane.timings);
    firsts.push(timings.firstPicture);
    opens.push(timings.start);
    await fresh.context().close();
  }
  console.log(`From navigation to the first complete picture, ${firsts.length} fresh loads: ` +
              `median ${ms(median(firsts))}, slowest ${ms(Math.max(...firsts))} (at most 1 s); ` +
              `the terminal opened (scripts and font loaded) at ${ms(median(opens))}`);
} finally {
  await session.close();
}
