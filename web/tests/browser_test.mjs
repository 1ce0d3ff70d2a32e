// The browser edition in headless chromium: the golden screens of the end-to-end suite cell for
// cell, the report byte for byte, the companions, the blink, the keys a browser would take,
// twenty menu round trips and every way out.
//   node web/tests/browser_test.mjs --site build-web/site --golden tests/e2e/golden \
//     --companions DIR
// DIR holds the companions' first screens as they run natively (companion_pictures writes it).
import assert from 'node:assert/strict';
import {existsSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, test} from 'node:test';
import {parseArgs} from 'node:util';

import {openProgram, picture, press, rowText, screenText, seenPicture, startBrowser, type,
        waitForText, waitUntil} from './browser.mjs';

const {values: options} = parseArgs({
  options: {site: {type: 'string'}, golden: {type: 'string'}, companions: {type: 'string'}},
});
assert.ok(options.site && options.golden && options.companions,
          'usage: --site DIR --golden DIR --companions DIR');

let session;
before(async () => {
  assert.ok(existsSync(join(options.site, 'index.html')),
            `no site in ${options.site}: make web builds it (make test does so first)`);
  session = await startBrowser(options.site);
});
after(async () => { await session.close(); });

// ---- Golden pictures ----

function goldenPicture(name) {
  const path = name.includes('/') ? name : join(options.golden, name);
  const lines = readFileSync(path, 'utf8').split('\n');
  return lines.filter((line) => !line.startsWith('#')).join('\n');
}

function differences(expected, shown) {
  const want = expected.split('\n');
  const got = shown.split('\n');
  let text = '';
  for (let i = 0; i < Math.max(want.length, got.length); ++i) {
    if (want[i] === got[i]) continue;
    text += `line ${i + 1}\n  expected ${want[i] ?? '(none)'}\n  shown    ${got[i] ?? '(none)'}\n`;
  }
  return text;
}

// Waits until the page shows the golden picture; fails with the lines that differ and both
// pictures.
// (A name with a slash is a path: a picture from elsewhere.)
async function showsGolden(page, name, milliseconds = 5000) {
  // Compared as a person sees them: a blank in colour C and a block in colour C look alike.
  const expected = seenPicture(goldenPicture(name));
  let shown = '';
  if (await waitUntil(async () => (shown = seenPicture(await picture(page))) === expected,
                      milliseconds)) {
    return;
  }
  assert.fail(`the screen differs from ${name}\n${differences(expected, shown)}` +
              `expected picture:\n${expected}shown picture:\n${shown}`);
}

async function opened() {
  const page = await openProgram(session);
  await showsGolden(page, 'menu.txt');
  return page;
}

async function closed(page) {
  assert.deepEqual(page.problems, [], 'the page reported problems');
  await page.context().close();
}

const atMenu = (page) =>
  waitUntil(async () => (await rowText(page, 15)).includes('Please choose 1 to 6 above'));

async function typeAt(page, prompt, keys) {
  assert.ok(await waitForText(page, prompt), `no prompt "${prompt}"\n${await screenText(page)}`);
  await type(page, keys);
}

// Answers of a points test, as the end-to-end suite types them: qualifications, work
// experience, age, funds, further blocks, sponsor, job offer.
async function answerPointsTest(page, answers) {
  const [qualification = '\r', experience = '\r', age = '\r', funds = '\r', blocks = '',
         sponsor = '\r', jobOffer = '\r'] = answers;
  await type(page, '1');
  await typeAt(page, 'Just hit ENTER to continue', '\r');
  await typeAt(page, 'Just hit ENTER to start', '\r');
  await typeAt(page, 'Please enter 1 to 5 above....', qualification);
  await typeAt(page, 'Please enter 1 to 10 above....', experience);
  await typeAt(page, 'Please enter 1 to 6 above....', age);
  await typeAt(page, 'Do you have at least NZ $ 100,000 settlement funds ?', funds);
  if (funds === 'y') await typeAt(page, 'How many OTHER blocks', blocks);
  await typeAt(page, '[1]  Family sponser', sponsor);
  await typeAt(page, 'Do you have an offer of skilled employment ?', jobOffer);
  assert.ok(await waitUntil(async () => (await rowText(page, 0)) === 'RESULTS OF POINTS TEST' &&
                                        (await screenText(page)).includes(' to continue')),
            `no results screen\n${await screenText(page)}`);
}

const kBands = [
  {name: 'nothing answered: 0, unlikely', answers: [], golden: 'results_unlikely.txt',
   report: 'report_unlikely.prn'},
  {name: '12 + 4 + 6: 22, a near miss by 7', answers: ['4', '4\r', '4', '\r', '', '\r', '\r'],
   golden: 'results_near_miss.txt', report: 'report_near_miss.prn'},
  {name: '15 + 10 + 10 + 2: 37, a pass', answers: ['5', '10\r', '2', 'y', '0\r', '\r', '\r'],
   golden: 'results_pass.txt'},
];

// ---- The tests ----

test('the menu over the sparkle, the quit question, the farewell, and a fresh start', async () => {
  const page = await opened();
  assert.equal(await page.evaluate(() => window.veltrane.renderer), 'webgl');
  assert.ok(await page.evaluate(() => document.querySelectorAll('.xterm-screen canvas').length > 0));
  await press(page, 'Enter');
  await showsGolden(page, 'quit.txt');
  await press(page, 'y');
  await showsGolden(page, 'farewell.txt');
  assert.ok(await waitUntil(() => page.evaluate(() => window.veltrane.exitStatus === 0)));
  assert.match(await page.textContent('#status'), /Veltrane has ended/);
  await page.click('#start-again');
  await showsGolden(page, 'menu.txt');
  // And once more, this time started again with Enter.
  await press(page, 'Enter');
  await press(page, 'Y');
  await showsGolden(page, 'farewell.txt');
  await press(page, 'x');  // an ended program takes no keys
  await showsGolden(page, 'farewell.txt', 300);
  await press(page, 'Enter');
  await showsGolden(page, 'menu.txt');
  await closed(page);
});

test('a question screen and each band of the results, as the native program shows them', async () => {
  const page = await opened();
  await type(page, '1');
  await typeAt(page, 'Just hit ENTER to continue', '\r');
  await typeAt(page, 'Just hit ENTER to start', '\r');
  assert.ok(await waitForText(page, 'Please enter 1 to 5 above....'));
  await showsGolden(page, 'qualifications.txt');
  await type(page, '\r\r\r\r\r\r');  // the rest of that test unanswered
  assert.ok(await waitForText(page, 'RESULTS OF POINTS TEST'));
  await press(page, 'Enter');
  for (const band of kBands) {
    assert.ok(await atMenu(page), band.name);
    await answerPointsTest(page, band.answers);
    await showsGolden(page, band.golden);
    await press(page, 'Enter');
  }
  assert.ok(await atMenu(page));
  await closed(page);
});

// The page's side of printing is held while the panel shows "PRINTING DATA", so that the blink
// can be watched; then the page is let go and must arrive as a download.
async function checkBlinkWhileHeld(page) {
  const cells = await page.evaluate(() => {
    const buffer = window.veltrane.term.buffer.active;
    const blinking = [];
    for (let row = 0; row < 25; ++row) {
      const line = buffer.getLine(buffer.viewportY + row);
      for (let column = 0; column < 80; ++column) {
        if (line.getCell(column).isBlink()) blinking.push(row * 80 + column);
      }
    }
    return blinking;
  });
  const expected = Array.from({length: 21}, (_, i) => 10 * 80 + 24 + i);  // "        PRINTING DATA"
  assert.deepEqual(cells, expected, 'the blinking cells');
  const covers = await page.$$eval('.blink-layer span', (spans) => spans.map((s) => s.dataset.cells));
  assert.deepEqual(covers, ['824-845'], 'the cells the blink covers');

  // The cover comes and goes at about 1.9 Hz.
  const changes = await page.evaluate(() => new Promise((done) => {
    const layer = document.querySelector('.blink-layer');
    const times = [];
    let last = layer.hidden;
    const start = performance.now();
    const timer = setInterval(() => {
      if (layer.hidden !== last) {
        last = layer.hidden;
        times.push(performance.now());
      }
      if (performance.now() - start > 1700) {
        clearInterval(timer);
        done(times);
      }
    }, 5);
  }));
  assert.ok(changes.length >= 5, `the blink changed ${changes.length} times in 1.7 s`);
  const gaps = changes.slice(1).map((t, i) => t - changes[i]).sort((a, b) => a - b);
  const median = gaps[Math.floor(gaps.length / 2)];
  assert.ok(median > 220 && median < 320, `half a blink takes ${median} ms`);

  // And the picture on the page changes with it, in those cells and nowhere else.
  const box = await page.$eval('.xterm-screen', (screen) => {
    const r = screen.getBoundingClientRect();
    return {x: r.x, y: r.y, width: r.width, height: r.height};
  });
  const shot = async (off) => {
    for (let attempt = 0; attempt < 10; ++attempt) {
      await page.waitForFunction((off) => document.querySelector('.blink-layer').hidden === !off,
                                 off);
      const image = await page.screenshot({clip: box});
      if (await page.evaluate((off) => document.querySelector('.blink-layer').hidden === !off, off)) {
        return image;
      }
    }
    assert.fail('no screenshot within one beat of the blink');
  };
  const rowBox = {...box, y: box.y + (box.height / 25) * 10, height: box.height / 25};
  const on = await shot(false);
  const off = await shot(true);
  assert.notDeepEqual(on, off, 'the blink shows on the page');
  const rowOn = await page.screenshot({clip: {...rowBox, y: rowBox.y - box.height / 25}});
  await page.waitForFunction(() => document.querySelector('.blink-layer').hidden === false);
  const rowOff = await page.screenshot({clip: {...rowBox, y: rowBox.y - box.height / 25}});
  assert.deepEqual(rowOn, rowOff, 'the row above the blinking text does not blink');
}

test('the report downloads byte for byte as the native program prints it; it blinks meanwhile', async () => {
  const page = await opened();
  for (const band of kBands.filter((b) => b.report)) {
    assert.ok(await atMenu(page), band.name);
    await answerPointsTest(page, band.answers);
    await press(page, 'p');
    assert.ok(await waitForText(page, 'CHECK PRINTER, AND PRESS ENTER'));
    const held = band === kBands[0];
    if (held) {
      await page.evaluate(() => {
        const veltrane = window.veltrane;
        const offer = veltrane.offerReport;
        veltrane.offerReport = (bytes) => new Promise((done) => {
          veltrane.letReportGo = () => {
            veltrane.offerReport = offer;
            offer(bytes);
            done();
          };
        });
      });
    }
    const download = page.waitForEvent('download');
    await press(page, 'Enter');
    if (held) {
      assert.ok(await waitForText(page, 'PRINTING DATA'));
      await checkBlinkWhileHeld(page);
      await page.evaluate(() => window.veltrane.letReportGo());
    }
    const file = await download;
    assert.equal(file.suggestedFilename(), 'veltrane.prn');
    const bytes = readFileSync(await file.path());
    assert.deepEqual(bytes, readFileSync(join(options.golden, band.report)), band.name);
    // The sheet to print: the same page in Unicode, without its line ends and form feed.
    assert.equal(await page.isVisible('#report-sheet'), true);
    const sheet = await page.textContent('#report-sheet');
    assert.match(sheet, /^\n\n\n ─{20,}\n ─{20,}\n\n {8}VELTRANE V1\.0\n/);
    assert.equal(sheet.split('\n').length, bytes.toString('latin1').split('\r\n').length);
    assert.ok(!/[\r\f]/.test(sheet));
    assert.ok(await atMenu(page), 'the menu after printing');
  }
  await closed(page);
});

test('each companion program opens as natively, pages and goes back to the menu', async () => {
  const page = await opened();
  const texts = [
    ['2', 'velinf.com', 'Veltrane - Immigration Information'],
    ['3', 'velqa1.com', 'Veltrane - New Zealand FAQ part 1'],
    ['4', 'velqa2.com', 'Veltrane - New Zealand FAQ part 2'],
    ['5', 'velqa3.com', 'Veltrane - New Zealand FAQ from the Internet FAQ archive'],
  ];
  const status = () => rowText(page, 24);
  const native = (name) => join(options.companions, `${name}.txt`);
  for (const [item, name, title] of texts) {
    await press(page, item);
    await showsGolden(page, native(name));
    assert.equal((await rowText(page, 0)).trim(), title);
    assert.match(await status(), /^ Page 1 of \d+/, title);
    const pages = Number((await status()).match(/of (\d+)/)[1]);
    assert.ok(pages >= 3, `${title} has ${pages} pages`);
    await press(page, 'PageDown');
    assert.ok(await waitUntil(async () => (await status()).startsWith(' Page 2 of')), title);
    await press(page, ' ');
    assert.ok(await waitUntil(async () => (await status()).startsWith(' Page 3 of')), title);
    await press(page, 'PageUp');
    assert.ok(await waitUntil(async () => (await status()).startsWith(' Page 2 of')), title);
    await press(page, 'End');
    assert.ok(await waitUntil(async () => (await status()).startsWith(` Page ${pages} of`)), title);
    await press(page, 'Escape');
    assert.ok(await atMenu(page), `the menu after ${title}`);
  }
  await press(page, '6');
  await showsGolden(page, native('velgeo.exe'));
  assert.ok((await screenText(page)).includes('Press ENTER, ESC or Q to return to the menu'));
  assert.ok((await screenText(page)).includes('Wellington'));
  await press(page, 'a');  // not a key that leaves
  await press(page, 'Enter');
  assert.ok(await atMenu(page), 'the menu after the map');
  // Ctrl-C ends only the companion, as in a terminal.
  await press(page, '2');
  assert.ok(await waitForText(page, 'Veltrane - Immigration Information'));
  await press(page, 'Control+C');
  assert.ok(await atMenu(page), 'the menu after Ctrl-C in a companion');
  assert.equal(await page.evaluate(() => window.veltrane.exitStatus), null);
  await closed(page);
});

test('twenty round trips from the menu to the quit question and back', async () => {
  const page = await opened();
  for (let trip = 0; trip < 20; ++trip) {
    await press(page, 'Enter');
    await showsGolden(page, 'quit.txt');
    await press(page, 'n');
    assert.ok(await atMenu(page), `trip ${trip + 1}`);
  }
  await closed(page);
});

test('keys the browser would take go to the program', async () => {
  const page = await opened();
  await page.evaluate(() => {
    // Seen on the way down; whether the browser's own action was prevented is read afterwards.
    window.keyEvents = [];
    window.addEventListener('keydown', (event) => {
      if (event.key !== 'Control' && (event.ctrlKey || /^F\d+$/.test(event.key))) {
        window.keyEvents.push(event);
      }
    }, true);
    window.stillThisPage = true;
  });
  // Each is a key of the program. At the menu, a function key asks to quit and its second half,
  // the scan code, answers no: the interlude sparkle then shows a new picture. A control key
  // asks to quit and waits for the answer.
  for (const key of ['F1', 'F5', 'F11', 'F12']) {
    const before = await picture(page);
    await press(page, key);
    assert.ok(await waitUntil(async () => (await picture(page)) !== before && (await atMenu(page))),
              key);
  }
  for (const key of ['Control+W', 'Control+R', 'Control+L']) {
    await press(page, key);
    await showsGolden(page, 'quit.txt');
    await press(page, 'n');
    assert.ok(await atMenu(page), key);
  }
  const kept = await page.evaluate(() => window.keyEvents.map((e) => [e.key.toLowerCase(), e.defaultPrevented]));
  assert.deepEqual(kept,
                   [['f1', true], ['f5', true], ['f11', true], ['f12', true], ['w', true],
                    ['r', true], ['l', true]]);
  assert.equal(await page.evaluate(() => window.stillThisPage), true);
  await closed(page);
});

test('Ctrl-C ends the program and leaves its last picture, with a way to start again', async () => {
  const page = await opened();
  await press(page, 'Enter');
  await showsGolden(page, 'quit.txt');
  await press(page, 'Control+C');
  assert.ok(await waitUntil(() => page.evaluate(() => window.veltrane.exitStatus === 130)));
  assert.match(await page.textContent('#status'), /ended by Ctrl-C/);
  await showsGolden(page, 'quit.txt', 300);
  await page.click('#start-again');
  await showsGolden(page, 'menu.txt');
  await closed(page);
});

test('without WebGL the page draws with the default renderer, the same cells', async () => {
  const plain = await startBrowser(options.site, {webgl: false});
  try {
    const page = await openProgram(plain);
    assert.equal(await page.evaluate(() => window.veltrane.renderer), 'dom');
    await showsGolden(page, 'menu.txt');
    await press(page, 'Enter');
    await showsGolden(page, 'quit.txt');
    assert.deepEqual(await page.evaluate(() => [
      document.querySelectorAll('.xterm-screen canvas').length,
      document.querySelectorAll('.xterm-rows > div').length,
    ]), [0, 25], 'the default renderer draws rows of text, no canvas');
    await closed(page);
  } finally {
    await plain.close();
  }
});
