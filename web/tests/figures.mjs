// The browser edition's figures (make bench prints them): what the page loads, as the site's
// gzip and brotli copies that the server sends; the time from navigation to the first
// complete picture, on this machine and over a slow connection (with a slow processor too);
// the time from a key to the changed cells on the page.
//   node web/tests/figures.mjs --site build-web/site [--loads 20] [--slow-loads 5]
import {existsSync, readFileSync, statSync} from 'node:fs';
import {join} from 'node:path';
import {parseArgs} from 'node:util';

import {openProgram, press, rowText, settled, startBrowser, type, waitForText, waitUntil} from './browser.mjs';

const {values: options} = parseArgs({
  options: {site: {type: 'string'}, loads: {type: 'string', default: '20'},
            'slow-loads': {type: 'string', default: '5'}},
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
  // What the page loads: every file it asked for up to its first picture and its WebGL
  // renderer, each as the server sends it to a browser that accepts the encoding: the
  // compressed copy beside it, or the file itself where it has none (the font).
  const page = await openProgram(session);
  await settled(page);
  const loaded = await page.evaluate(() =>
    performance.getEntriesByType('resource').map((entry) => new URL(entry.name).pathname)
      .filter((path) => !path.endsWith('/sw.js')));
  const files = ['index.html', ...new Set(loaded.map((path) => path.slice(1)))];
  const sent = (file, suffix) => {
    const copy = join(options.site, file + suffix);
    return statSync(existsSync(copy) ? copy : join(options.site, file)).size;
  };
  const sizes = Object.fromEntries(files.map((file) => [file, [sent(file, '.gz'), sent(file, '.br')]]));
  const total = (names, k) => names.reduce((sum, file) => sum + sizes[file][k], 0);
  const program = ['veltrane.js', 'veltrane.wasm'];
  console.log('What the page loads, as sent: gzip, brotli (the files make web writes):');
  for (const [file, [gzip, brotli]] of Object.entries(sizes)) {
    console.log(`  ${file.padEnd(22)} ${kb(gzip).padStart(9)} ${kb(brotli).padStart(9)}`);
  }
  console.log(`  the program (veltrane.js + veltrane.wasm): gzip ${kb(total(program, 0))}, ` +
              `brotli ${kb(total(program, 1))} (at most 100 KB)`);
  console.log(`  the whole page: gzip ${kb(total(files, 0))}, brotli ${kb(total(files, 1))} (at most 300 KB)`);
  const first = files.filter((file) => !['xterm.js', 'addon-webgl.js'].includes(file));
  console.log(`  of which before the first picture (all but the terminal emulator and its renderer): gzip ` +
              `${kb(total(first, 0))}, brotli ${kb(total(first, 1))}`);
  console.log(`  renderer: ${await page.evaluate(() => window.veltrane.renderer)}`);

  // Keys: Enter and n at the menu (a whole new picture each), and digits and Backspace at a
  // number question (one cell each). Each from the key's arrival on the page to the terminal
  // holding the changed cells, and to the terminal's next drawing of its rows.
  // (The page keeps the timings of its latest keys only, and counts them all.)
  const keys = async (count, run) => {
    const start = await page.evaluate(() => window.veltrane.timings.keyCount);
    await run();
    await waitUntil(() => page.evaluate((n) => window.veltrane.timings.keyCount >= n, start + count));
    return page.evaluate((count) => window.veltrane.timings.keys.slice(-count), count);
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
    const before = await page.evaluate(() => window.veltrane.timings.keyCount);
    await press(page, key);
    await waitUntil(() => page.evaluate((n) => window.veltrane.timings.keyCount > n, before));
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

  // The page's heap over 300 points tests, each typed ahead in one go (nothing answered) and
  // Enter at its results: measured after a collection, after 20 tests and after 300.
  {
    const heapPage = await openProgram(session);
    const cdp = await heapPage.context().newCDPSession(heapPage);
    const heap = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      return (await cdp.send('Runtime.getHeapUsage')).usedSize;
    };
    const tests = (count) => heapPage.evaluate(async (count) => {
      const veltrane = window.veltrane;
      const until = async (stage) => {
        while (veltrane.stage !== stage) await new Promise((done) => setTimeout(done, 1));
      };
      for (let run = 0; run < count; ++run) {
        await until('menu');
        veltrane.term.input('1aa\r\r\r\r\r\r');
        await until('results');
        veltrane.term.input('\r');
        await until('menu');
      }
    }, count);
    await tests(20);
    const early = await heap();
    await tests(280);
    const late = await heap();
    console.log(`The page's heap over 300 points tests: ${kb(early)} after 20, ${kb(late)} after 300 ` +
                `(${((late - early) / 280).toFixed(1)} bytes a test; flat is the goal)`);
    await heapPage.context().close();
  }

  // Navigation to the first complete picture, over fresh loads (each a new browser context,
  // with nothing cached).
  const firsts = [];
  const opens = [];
  for (let load = 0; load < Number(options.loads); ++load) {
    const fresh = await openProgram(session);
    const timings = await fresh.evaluate(() => window.veltrane.timings);
    firsts.push(timings.firstPicture);
    opens.push(timings.opened);
    await fresh.context().close();
  }
  console.log(`From navigation to the first complete picture, ${firsts.length} fresh loads: ` +
              `median ${ms(median(firsts))}, slowest ${ms(Math.max(...firsts))} (at most 1 s); ` +
              `the terminal opened (its script loaded after the first picture) at ${ms(median(opens))}`);

  // The same over a slow connection: 1.6 Mbps down, 750 kbps up, 150 ms round trip, the
  // browser's cache off and a fresh context each time; then with the processor slowed 6
  // times as well.
  for (const [name, cpu, goal] of [['a slow connection', 1, 1200], ['a slow connection and a processor 6 times slower', 6, 2000]]) {
    const times = [];
    const terminals = [];
    for (let load = 0; load < Number(options['slow-loads']); ++load) {
      const context = await session.browser.newContext();
      const slow = await context.newPage();
      const cdp = await context.newCDPSession(slow);
      await cdp.send('Network.enable');
      await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
      await cdp.send('Network.emulateNetworkConditions', {
        offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8,
      });
      if (cpu !== 1) await cdp.send('Emulation.setCPUThrottlingRate', {rate: cpu});
      await slow.goto(session.url);
      await slow.waitForFunction(() => window.veltrane && window.veltrane.timings.terminal > 0,
                                 null, {timeout: 60000});
      times.push(await slow.evaluate(() => window.veltrane.timings.firstPicture));
      terminals.push(await slow.evaluate(() => window.veltrane.timings.terminal));
      await context.close();
    }
    console.log(`From navigation to the first complete picture over ${name}, ${times.length} ` +
                `loads: median ${ms(median(times))}, slowest ${ms(Math.max(...times))} ` +
                `(at most ${goal / 1000} s); the terminal, which takes keys, at ${ms(median(terminals))}`);
  }
} finally {
  await session.close();
}
