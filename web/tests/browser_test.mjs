// The browser edition in headless chromium: the golden screens of the end-to-end suite cell for
// cell, the report byte for byte, the companions, the blink, the keys a browser would take,
// twenty menu round trips and every way out.
//   node web/tests/browser_test.mjs --site build-web/site --golden tests/golden \
//     --companions DIR
// DIR holds the companions' first screens as they run natively (companion_pictures writes it).
import assert from 'node:assert/strict';
import {existsSync, readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {after, before, test} from 'node:test';
import {parseArgs} from 'node:util';

import {serveSite} from '../serve.mjs';
import {openProgram, picture, press, rowText, screenText, seenPicture, settled, startBrowser, type,
        waitForText, waitUntil} from './browser.mjs';

const kAxe = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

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

// At the menu: the next key reaches the program (Enter asks to quit, n goes back).
async function keyReachesProgram(page, after) {
  assert.ok(await atMenu(page), `the menu before the key after ${after}`);
  await press(page, 'Enter');
  assert.ok(await waitForText(page, 'DO YOU REALLY WANT TO QUIT ?'), `the key after ${after}`);
  await press(page, 'n');
  assert.ok(await atMenu(page), `the menu after ${after}`);
}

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
   report: 'report_unlikely.prn', text: 'report_unlikely.utf8'},
  {name: '12 + 4 + 6: 22, a near miss by 7', answers: ['4', '4\r', '4', '\r', '', '\r', '\r'],
   golden: 'results_near_miss.txt', report: 'report_near_miss.prn', text: 'report_near_miss.utf8'},
  {name: '15 + 10 + 10 + 2: 37, a pass', answers: ['5', '10\r', '2', 'y', '0\r', '\r', '\r'],
   golden: 'results_pass.txt'},
];

// ---- The tests ----

test('the menu over the sparkle, the quit question, the farewell, and a fresh start', async () => {
  const page = await opened();
  await settled(page);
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
        veltrane.offerReport = (bytes, text) => new Promise((done) => {
          veltrane.letReportGo = () => {
            veltrane.offerReport = offer;
            offer(bytes, text);
            done();
          };
        });
      });
    }
    const downloads = [];
    page.on('download', (download) => downloads.push(download));
    await press(page, 'Enter');
    if (held) {
      assert.ok(await waitForText(page, 'PRINTING DATA'));
      await checkBlinkWhileHeld(page);
      await page.evaluate(() => window.veltrane.letReportGo());
    }
    // The sheet shows, and nothing has been downloaded unasked.
    assert.ok(await waitUntil(() => page.isVisible('#report-sheet')), band.name);
    assert.ok(await atMenu(page), 'the menu after printing');
    assert.equal(downloads.length, 0, 'a download nobody asked for');
    // The sheet is the report's text as the program made it (as the native spooler gets it),
    // shown as a printer prints it.
    const golden = readFileSync(join(options.golden, band.report));
    const text = readFileSync(join(options.golden, band.text));
    assert.equal(await page.textContent('#report-sheet'), text.toString('utf8'), band.name);
    assert.match(await page.innerText('#report-sheet'), /^\s*\n ─{73}\s*\n ─{73}\s*\n\s*\n\s+VELTRANE V1\.0/);

    // As a printer gets it, byte for byte; as UTF-8 text, the report's text. After each, the
    // next key goes to the program.
    for (const [control, name, expected] of [['#report-prn', 'veltrane.prn', golden],
                                             ['#report-text', 'veltrane-report.txt', text]]) {
      const download = page.waitForEvent('download');
      await page.click(control);
      const file = await download;
      assert.equal(file.suggestedFilename(), name);
      assert.deepEqual(readFileSync(await file.path()), expected, `${band.name}: ${name}`);
      await keyReachesProgram(page, name);
    }
    // Printing, or saving as PDF, is the browser's print of the sheet alone.
    await page.evaluate(() => {
      window.printed = 0;
      window.print = () => { ++window.printed; };
    });
    await page.click('#report-print');
    assert.equal(await page.evaluate(() => window.printed), 1);
    await keyReachesProgram(page, 'print');
    await page.emulateMedia({media: 'print'});
    assert.deepEqual(await page.evaluate(() => ['#app', '#about', '#print-hint', '#report-sheet'].map(
                       (s) => document.querySelector(s).getBoundingClientRect().height > 0)),
                     [false, false, false, true], 'in print, the sheet alone');
    // While it prints, the document is titled as the report: the PDF's suggested name.
    assert.deepEqual(await page.evaluate(() => {
      const titles = [];
      window.dispatchEvent(new Event('beforeprint'));
      titles.push(document.title);
      window.dispatchEvent(new Event('afterprint'));
      titles.push(document.title);
      return titles;
    }), ['Veltrane report', 'Veltrane: a 1995 New Zealand immigration points assessor']);
    await page.emulateMedia({media: 'screen'});
    await page.click('#report-close');
    assert.equal(await page.isVisible('#report-sheet'), false);
    await keyReachesProgram(page, 'Close');
  }
  await closed(page);
});

test('the browser\'s own print before a report prints how to get one', async () => {
  const page = await opened();
  assert.equal(await page.isVisible('#print-hint'), false);
  await page.emulateMedia({media: 'print'});
  assert.match(await page.innerText('#print-hint'), /press P on\s+the results screen/);
  assert.equal(await page.isVisible('#app'), false);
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

// The text of every node of Chromium's accessibility tree that is not ignored: what a screen
// reader can read on the page.
async function accessibleText(page) {
  const client = await page.context().newCDPSession(page);
  const {nodes} = await client.send('Accessibility.getFullAXTree');
  await client.detach();
  return nodes.filter((node) => !node.ignored).map((node) => node.name?.value ?? '').join('\n');
}

const readable = (page, text) =>
  waitUntil(async () => (await accessibleText(page)).includes(text));


test('the map shows its picture in the screen\'s place, with its words, on a laptop and a phone', async () => {
  const windows = [
    {name: 'a laptop, 1366×768', viewport: {width: 1366, height: 768}},
    {name: 'a phone, 390×844', viewport: {width: 390, height: 844}, touch: true},
  ];
  for (const window of windows) {
    const page = await openProgram(session, {
      viewport: window.viewport, deviceScaleFactor: window.touch ? 3 : 1,
      isMobile: !!window.touch, hasTouch: !!window.touch,
    });
    await showsGolden(page, 'menu.txt');
    const key = (name) => (window.touch ? page.tap(`#keys button[data-key="${name}"]`)
                                        : press(page, name));
    if (window.touch && !(await page.isVisible('#keys'))) await page.tap('#keys-toggle');
    await key('6');
    assert.ok(await waitUntil(() => page.evaluate(() => {
      const image = document.querySelector('#picture img');
      return image !== null && image.complete && image.naturalWidth === 640;
    })), `${window.name}: no picture`);
    const shown = await page.evaluate(() => {
      const image = document.querySelector('#picture img');
      const box = document.getElementById('screen-box').getBoundingClientRect();
      const at = image.getBoundingClientRect();
      return {alt: image.alt, width: at.width, height: at.height, ratio: devicePixelRatio,
              inside: at.left >= box.left - 0.5 && at.right <= box.right + 0.5 &&
                      at.top >= box.top - 0.5 && at.bottom <= box.bottom + 0.5,
              box: [box.width, box.height], rendering: getComputedStyle(image).imageRendering,
              natural: [image.naturalWidth, image.naturalHeight]};
    });
    assert.deepEqual(shown.natural, [640, 480]);
    assert.ok(shown.inside, `${window.name}: the picture leaves the screen's box`);
    assert.ok(Math.abs(shown.width * 3 - shown.height * 4) < 1, `${window.name}: not 4:3`);
    // As large as the box holds it: at a whole number of device pixels a pixel where two or
    // more fit.
    const fits = Math.min(shown.box[0] / 640, shown.box[1] / 480) * shown.ratio;
    const devicePixels = shown.width * shown.ratio / 640;
    if (fits >= 2) {
      assert.ok(Math.abs(devicePixels - Math.floor(fits)) < 0.01,
                `${window.name}: ${devicePixels} device pixels a pixel where ${fits} fit`);
    } else {
      assert.ok(Math.abs(devicePixels - fits) < 0.01, `${window.name}: not as large as it fits`);
    }
    assert.equal(shown.rendering, 'pixelated');
    for (const words of ['NEW ZEALAND.', 'Population: 3.3 million.', 'Area: 103,500 square miles.',
                         'North Island.', 'Auckland, over 300,000 people.',
                         'Hamilton, 100,000 to 300,000 people.', 'South Island.',
                         'Invercargill, under 100,000 people.', 'Stewart Island.']) {
      assert.ok(shown.alt.includes(words), `${window.name}: "${words}" not in ${shown.alt}`);
    }
    assert.ok(shown.alt.indexOf('Auckland') < shown.alt.indexOf('Wellington') &&
              shown.alt.indexOf('Wellington') < shown.alt.indexOf('South Island'));
    assert.ok(await readable(page, 'Auckland, over 300,000 people.'), 'the picture in the accessibility tree');
    assert.ok(await waitUntil(async () => (await page.textContent('#spoken')).includes(
        'Auckland, over 300,000 people\nTauranga, under 100,000 people')), 'the live region');
    await key('Enter');
    assert.ok(await atMenu(page), `${window.name}: the menu after the map`);
    assert.ok(await waitUntil(async () => !(await page.isVisible('#picture'))),
              `${window.name}: the picture stays over the menu`);
    await closed(page);
  }
});

test('each screen in words: in the accessibility tree and once in the live region', async () => {
  const page = await opened();
  assert.ok(await readable(page, 'RUN the test'),
            `no "RUN the test" in the accessibility tree\n${await accessibleText(page)}`);
  const region = await page.evaluate(() => {
    const live = document.querySelector('[aria-live]');
    return live && {live: live.getAttribute('aria-live'), hidden: live.closest('[aria-hidden]')};
  });
  assert.deepEqual(region, {live: 'polite', hidden: null});

  // Every change of the live region from here on.
  await page.evaluate(() => {
    const live = document.querySelector('[aria-live]');
    window.spoken = [];
    new MutationObserver(() => window.spoken.push(live.textContent))
        .observe(live, {childList: true, characterData: true, subtree: true});
  });
  await answerPointsTest(page, ['4', '3\r', '5', 'n', '', '3', 'n']);
  assert.ok(await readable(page, 'TOTAL SCORE IS 19'),
            `no "TOTAL SCORE IS 19" in the accessibility tree\n${await accessibleText(page)}`);

  const spoken = await page.evaluate(() => window.spoken);
  const screens = [
    'Just hit ENTER to continue', 'Just hit ENTER to start', 'Please enter 1 to 5 above....',
    'Please enter 1 to 10 above....', 'Please enter 1 to 6 above....',
    'Do you have at least NZ $ 100,000 settlement funds ?', 'Please enter 1 to 3 above....',
    'Do you have an offer of skilled employment ?',
    'TOTAL SCORE IS 19, OUT OF A MAXIMUM POSSIBLE 40 POINTS',
  ];
  for (const words of screens) {
    const times = spoken.filter((text) => text.includes(words)).length;
    assert.equal(times, 1, `"${words}" spoken ${times} times:\n${spoken.join('\n----\n')}`);
  }
  assert.equal(spoken.length, screens.length, spoken.join('\n----\n'));
  for (const text of spoken) assert.doesNotMatch(text, /[\u2500-\u25ff\x1b]/, text);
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

test('the program has its keys, the browser keeps its own, and the focus can always leave', async () => {
  const page = await opened();
  await page.evaluate(() => {
    // Every key on its way down. Whether the page kept the browser's action from it is read
    // once the page is done with it: at the window on its way back up, where the browser's
    // action is then prevented by the test (it would reload, zoom or open tabs for real), or
    // afterwards for a key that the terminal stopped there.
    window.keyEvents = [];
    window.addEventListener('keydown', (event) => {
      if (!['Control', 'Alt', 'Shift', 'Meta'].includes(event.key)) window.keyEvents.push({event, up: null});
    }, true);
    window.addEventListener('keydown', (event) => {
      const entry = window.keyEvents.find((e) => e.event === event);
      if (entry) entry.up = event.defaultPrevented;
      if (window.holdBrowser) event.preventDefault();
    });
    window.stillThisPage = true;
  });
  const seen = () => page.evaluate(() => window.keyEvents.splice(0).map(
    ({event, up}) => [event.key, up === null ? event.defaultPrevented : up]));
  // The program's: a function key at the menu asks to quit and its second half, the scan code,
  // answers no, so the interlude sparkle shows a new picture; a control key asks to quit.
  for (const key of ['F1', 'F3', 'F10']) {
    const before = await picture(page);
    await press(page, key);
    assert.ok(await waitUntil(async () => (await picture(page)) !== before && (await atMenu(page))),
              key);
  }
  for (const key of ['Control+L', 'Control+Z', 'Control+P', 'Tab']) {
    await press(page, key);
    await showsGolden(page, 'quit.txt');
    await press(page, 'n');
    assert.ok(await atMenu(page), key);
  }
  assert.deepEqual((await seen()).filter(([key]) => key !== 'n').map(([key, prevented]) => [key, prevented]),
                   [['F1', true], ['F3', true], ['F10', true], ['L', true], ['Z', true], ['P', true],
                    ['Tab', true]]);
  // The browser's: zoom, reload, full screen, developer tools, tabs and windows, history.
  const kept = ['Control+Equal', 'Control+Minus', 'Control+0', 'Control+Shift+Equal', 'F5', 'Control+R',
                'F11', 'F12', 'Control+T', 'Control+N', 'Control+W', 'Control+Shift+T',
                'Control+Shift+N', 'Control+Tab', 'Alt+ArrowLeft', 'Alt+ArrowRight', 'Meta+R'];
  const menu = await picture(page);
  await page.evaluate(() => { window.holdBrowser = true; });
  for (const key of kept) await press(page, key);
  await page.evaluate(() => { window.holdBrowser = false; });
  const taken = (await seen()).filter(([, prevented]) => prevented);
  assert.deepEqual(taken, [], 'keys taken from the browser');
  assert.equal(await picture(page), menu, 'none of them reached the program');
  assert.equal(await page.evaluate(() => window.stillThisPage), true);

  // Shift+Tab leaves the screen for the page's buttons, and says so; Tab comes back.
  const focused = () => page.evaluate(() => document.activeElement === window.veltrane.term.textarea);
  const note = () => page.textContent('#focus-note');
  assert.match(await note(), /Keys go to the program/);
  await press(page, 'Shift+Tab');
  assert.equal(await focused(), false);
  assert.equal(await page.evaluate(() => document.activeElement.tagName), 'A');
  assert.match(await note(), /does not have the focus: click it, or Tab to it/);
  await press(page, 'Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'full-screen');
  await press(page, 'Tab');
  await press(page, 'Tab');
  assert.equal(await focused(), true, 'Tab comes back to the screen');
  await keyReachesProgram(page, 'Shift+Tab and Tab');
  // A click on the page's background or its text gives the screen the focus back.
  for (const target of ['#tagline', '#about p', 'body']) {
    await page.focus('#full-screen');
    await page.click(target, {position: {x: 2, y: 2}});
    assert.equal(await focused(), true, target);
    await keyReachesProgram(page, `a click on ${target}`);
  }
  // Once the program has ended, Tab too leaves the screen.
  await press(page, 'Enter');
  await press(page, 'y');
  assert.ok(await waitUntil(() => page.evaluate(() => window.veltrane.exitStatus === 0)));
  await press(page, 'Tab');
  assert.equal(await focused(), false, 'Tab leaves an ended program');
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

test('the full blocks are blank cells in their colour, with no glyph to leave seams', async () => {
  const plain = await startBrowser(options.site, {webgl: false});
  try {
    const page = await openProgram(plain);
    await showsGolden(page, 'menu.txt');
    const rows = await page.$$eval('.xterm-rows > div', (divs) => divs.map((d) => d.textContent));
    assert.ok(rows.every((row) => !row.includes('\u2588')), 'a block drawn as a glyph');
    // The cells the program handed over still hold the block and its attribute.
    const blocks = await page.evaluate(() => Array.from(window.veltrane.cells).filter((v) => (v & 0xff) === 219).length);
    assert.ok(blocks > 500, `${blocks} blocks in the sparkle`);
    await closed(page);
  } finally {
    await plain.close();
  }
});

// Where the screen lies, and what it was given: the space between the page's text and keys.
function layout(page) {
  return page.evaluate(() => {
    const box = (selector) => {
      const element = document.querySelector(selector);
      if (!element || element.hidden) return null;
      const r = element.getBoundingClientRect();
      return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height};
    };
    const d = window.veltrane.term._core._renderService.dimensions.css;
    return {screen: box('.xterm-screen'), area: box('#screen-area'), keys: box('#keys'),
            top: box('#top'), main: box('#main'), cell: [d.cell.width, d.cell.height],
            viewport: [innerWidth, innerHeight], scrollWidth: document.documentElement.scrollWidth,
            keyHeights: [...document.querySelectorAll('#keys button')].map((b) => b.getBoundingClientRect().height)};
  });
}

const kWindows = [
  {name: 'a laptop, 1366×768', viewport: {width: 1366, height: 768}},
  {name: 'a large window, 1920×1080', viewport: {width: 1920, height: 1080}},
  {name: 'a tablet, 768×1024', viewport: {width: 768, height: 1024}},
  {name: 'a phone, 390×844', viewport: {width: 390, height: 844}, touch: true},
  {name: 'a phone on its side, 844×390', viewport: {width: 844, height: 390}, touch: true},
];

test('the screen fits every window whole, and fills the room it is given', async () => {
  for (const window of kWindows) {
    const page = await openProgram(session, {
      viewport: window.viewport, deviceScaleFactor: window.deviceScaleFactor || (window.touch ? 3 : 1),
      isMobile: !!window.touch, hasTouch: !!window.touch,
    });
    await settled(page);
    const at = await layout(page);
    const [width, height] = at.viewport;
    const {screen, area} = at;
    // Every cell lies inside the window: the screen's box, which holds exactly the 80 by 25 cells.
    assert.ok(Math.abs(screen.width - 80 * at.cell[0]) < 0.5 && Math.abs(screen.height - 25 * at.cell[1]) < 0.5,
              `${window.name}: the screen is not 80 by 25 cells`);
    assert.ok(screen.left >= 0 && screen.top >= 0 && screen.right <= width && screen.bottom <= height,
              `${window.name}: the screen ${JSON.stringify(screen)} leaves the window ${width}×${height}`);
    assert.ok(at.scrollWidth <= width, `${window.name}: the page is wider than the window`);
    // The room is what the heading, the bar and the keys leave of the window.
    const keysBeside = at.keys && at.keys.left >= area.right - 1;
    const keysBelow = at.keys && !keysBeside;
    assert.ok(area.width >= width - 40 - (keysBeside ? at.keys.width + 16 : 0), `${window.name}: the room's width`);
    assert.ok(area.bottom >= height - 24 - (keysBelow ? at.keys.height + 12 : 0), `${window.name}: the room's height`);
    const used = Math.max(screen.width / area.width, screen.height / area.height);
    assert.ok(used >= 0.9, `${window.name}: the screen uses ${(100 * used).toFixed(1)} % of its room`);
    if (window.touch) {
      assert.ok(at.keys, `${window.name}: no on-screen keys on a touch screen`);
      assert.ok(at.keyHeights.every((h) => h >= 44), `${window.name}: keys of ${Math.min(...at.keyHeights)} px`);
      if (height > width) {
        assert.ok(at.keys.bottom <= height && at.keys.top >= screen.bottom, `${window.name}: the keys under the screen`);
      }
    } else {
      assert.equal(at.keys, null, `${window.name}: on-screen keys without a touch screen`);
    }
    await closed(page);
  }
});

test('on a phone, the on-screen keys alone take a whole points test to its printed sheet', async () => {
  const page = await openProgram(session, {viewport: {width: 390, height: 844}, deviceScaleFactor: 3,
                                           isMobile: true, hasTouch: true});
  await showsGolden(page, 'menu.txt');
  await page.evaluate(() => document.activeElement.blur());
  const tap = async (prompt, ...keys) => {
    if (prompt) assert.ok(await waitForText(page, prompt), `no prompt "${prompt}"\n${await screenText(page)}`);
    for (const key of keys) await page.tap(`#keys button[data-key="${key}"]`);
  };
  await tap(null, '1');
  await tap('Just hit ENTER to continue', 'Enter');
  await tap('Just hit ENTER to start', 'Enter');
  await tap('Please enter 1 to 5 above....', '5');
  await tap('Please enter 1 to 10 above....', '1', '0', 'Backspace', '0', 'Enter');
  await tap('Please enter 1 to 6 above....', '2');
  await tap('Do you have at least NZ $ 100,000 settlement funds ?', 'y');
  await tap('How many OTHER blocks', '0', 'Enter');
  await tap('[1]  Family sponser', 'Enter');
  await tap('Do you have an offer of skilled employment ?', 'n');
  await showsGolden(page, 'results_pass.txt');
  await tap(null, 'P');
  await tap('CHECK PRINTER, AND PRESS ENTER', 'Enter');
  assert.ok(await waitUntil(() => page.isVisible('#report-sheet')));
  assert.match(await page.textContent('#report-sheet'), /VELTRANE V1\.0/);
  assert.ok(await atMenu(page));
  // The paging keys of a companion text, and Esc back to the menu.
  await tap(null, '2');
  assert.ok(await waitUntil(async () => (await rowText(page, 24)).startsWith(' Page 1 of')));
  await tap(null, 'Page Down');
  assert.ok(await waitUntil(async () => (await rowText(page, 24)).startsWith(' Page 2 of')));
  await tap(null, 'Home');
  assert.ok(await waitUntil(async () => (await rowText(page, 24)).startsWith(' Page 1 of')));
  await tap(null, 'Escape');
  assert.ok(await atMenu(page));
  // Each key is named for a screen reader by the key it gives.
  assert.deepEqual(await page.$$eval('#keys button', (buttons) => buttons.slice(13, 16).map((b) => b.getAttribute('aria-label') || b.textContent)),
                   ['Esc (Escape)', 'Ctrl-C (Control C)', 'Backspace']);
  await closed(page);
});

async function checkAccessible(page, where) {
  await page.evaluate(kAxe);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document);
    return result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  assert.deepEqual(violations, [], `accessibility violations on ${where}`);
}

test('no accessibility violations on the menu, a question, the results, the sheet and the ended page', async () => {
  const page = await opened();
  await settled(page);
  await checkAccessible(page, 'the menu');
  await type(page, '1');
  await typeAt(page, 'Just hit ENTER to continue', '\r');
  await typeAt(page, 'Just hit ENTER to start', '\r');
  assert.ok(await waitForText(page, 'Please enter 1 to 5 above....'));
  await checkAccessible(page, 'a question');
  await type(page, '\r\r\r\r\r\r');
  assert.ok(await waitForText(page, 'RESULTS OF POINTS TEST'));
  await checkAccessible(page, 'the results');
  await press(page, 'p');
  assert.ok(await waitForText(page, 'CHECK PRINTER, AND PRESS ENTER'));
  await press(page, 'Enter');
  assert.ok(await waitUntil(() => page.isVisible('#report-sheet')));
  await checkAccessible(page, 'the sheet');
  await press(page, 'Enter');
  await press(page, 'y');
  assert.ok(await waitUntil(() => page.evaluate(() => window.veltrane.exitStatus === 0)));
  await checkAccessible(page, 'the ended page');
  await closed(page);
});

test('the screen\'s rows are in the page out of sight, the sparkle left out; the live region too', async () => {
  const page = await opened();
  const text = () => page.$eval('#screen-text', (region) => region.innerText);
  assert.match(await text(), /\[1\] RUN the test/);
  assert.ok(!(await text()).includes('\u2588'), 'the sparkle read out');
  await press(page, 'Enter');
  assert.ok(await waitUntil(async () => (await text()).includes('DO YOU REALLY WANT TO QUIT ?')));
  // Both in the accessibility tree, neither on the page's picture.
  const hidden = await page.$$eval('#screen-text, #spoken', (elements) => elements.map((element) => [
    element.id, element.closest('[aria-hidden="true"]') === null,
    element.getBoundingClientRect().width <= 1 && element.getBoundingClientRect().height <= 1]));
  assert.deepEqual(hidden, [['spoken', true, true], ['screen-text', true, true]]);
  assert.ok(await waitUntil(async () => (await page.textContent('#spoken')).includes('DO YOU REALLY WANT TO QUIT ?')));
  await press(page, 'n');
  await closed(page);
});

test('closing the tab in the middle of a points test asks first, and only then', async () => {
  for (const [where, asks] of [['the menu', false], ['a question', true], ['the results', false]]) {
    const page = await opened();
    await type(page, '1');
    if (where !== 'the menu') {
      await typeAt(page, 'Just hit ENTER to continue', '\r');
      await typeAt(page, 'Just hit ENTER to start', '\r');
      await typeAt(page, 'Please enter 1 to 5 above....', '4');
      assert.ok(await waitForText(page, 'Please enter 1 to 10 above....'));
    }
    if (where === 'the results') {
      await type(page, '\r\r\r\r\r');
      assert.ok(await waitForText(page, 'RESULTS OF POINTS TEST'));
    } else if (where === 'the menu') {
      assert.ok(await waitForText(page, 'Just hit ENTER to continue'));
    }
    let asked = false;
    page.on('dialog', async (dialog) => {
      asked = dialog.type() === 'beforeunload';
      // Leaving, as asked: a tab kept open by a dismissed question can take the browser down
      // when its context closes.
      await dialog.accept();
    });
    await page.close({runBeforeUnload: true});
    await waitUntil(async () => asked || page.isClosed(), 2000);
    assert.equal(asked, asks, where);
    assert.deepEqual(page.problems, []);
    await page.context().close();
  }
});

test('with reduced motion the cursor and the blinking text stay steady', async () => {
  const page = await openProgram(session, {reducedMotion: 'reduce'});
  await showsGolden(page, 'menu.txt');
  assert.equal(await page.evaluate(() => window.veltrane.term.options.cursorBlink), false);
  await answerPointsTest(page, []);
  await press(page, 'p');
  assert.ok(await waitForText(page, 'CHECK PRINTER, AND PRESS ENTER'));
  await page.evaluate(() => {
    window.veltrane.offerReport = () => new Promise(() => {});
  });
  await press(page, 'Enter');
  assert.ok(await waitForText(page, 'PRINTING DATA'));
  const states = await page.evaluate(() => new Promise((done) => {
    const seen = new Set();
    const timer = setInterval(() => seen.add(document.querySelector('.blink-layer').hidden), 20);
    setTimeout(() => {
      clearInterval(timer);
      done([...seen]);
    }, 1200);
  }));
  assert.deepEqual(states, [true], 'the blinking text is covered at times');
  await closed(page);
});

test('when it cannot start, the page says why in words and what to do', async () => {
  const cases = [
    {name: 'opened from the disk', url: pathToFileURL(resolve(options.site, 'index.html')).href,
     says: /opened on the disk.*make web-run/s},
    {name: 'without WebAssembly', init: () => { delete window.WebAssembly; }, says: /no WebAssembly/},
    {name: 'the program missing', route: '**/veltrane.wasm', says: /veltrane\.wasm\) did not load/},
    {name: 'the terminal emulator missing', route: '**/xterm.js', says: /the terminal emulator \(xterm\.js\), could not be loaded/},
  ];
  for (const {name, url, init, route, says} of cases) {
    const context = await session.browser.newContext();
    const page = await context.newPage();
    if (init) await page.addInitScript(init);
    if (route) await page.route(route, (request) => request.fulfill({status: 404, body: 'not found'}));
    await page.goto(url || session.url);
    assert.ok(await waitUntil(async () => says.test(await page.textContent('#status')), 5000),
              `${name}: the page says "${await page.textContent('#status')}"`);
    await context.close();
  }
});

test('the program starts whichever of its scripts and the terminal emulator comes last', async () => {
  // The program's script runs as soon as it is in: before the terminal emulator or after it,
  // before the document is ready or after.
  for (const late of ['veltrane.js', 'xterm.js', 'veltrane.wasm']) {
    const context = await session.browser.newContext();
    const page = await context.newPage();
    await page.route(`**/${late}`, async (route) => {
      await new Promise((done) => setTimeout(done, 700));
      await route.continue();
    });
    await page.goto(session.url);
    assert.ok(await waitUntil(() => page.evaluate(() => window.veltrane.timings.terminal > 0), 10000),
              `${late} late: no first picture`);
    await showsGolden(page, 'menu.txt');
    await press(page, 'Enter');
    await showsGolden(page, 'quit.txt');
    await context.close();
  }
});

test('a second visit without the network starts the program, from what the page kept', async () => {
  const {server, url} = await serveSite(options.site);
  const context = await session.browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.veltrane.timings.terminal > 0);
    // (Polled from here: waitForFunction takes the promise of an async function for true.)
    assert.ok(await waitUntil(() => page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      return !!(registration && registration.active && registration.active.state === 'activated');
    }), 10000), 'the service worker never took over');
    server.closeAllConnections();
    await new Promise((done) => server.close(done));
    await page.reload();
    await page.waitForFunction(() => window.veltrane && window.veltrane.timings.terminal > 0);
    await showsGolden(page, 'menu.txt');
  } finally {
    await context.close();
    server.closeAllConnections();
  }
});

// ---- The interface with the program, the announcements, zoom, the phone, contrast ----

test('the page implements exactly the calls that the interface declares, which the program makes', async () => {
  const {kPageCalls} = await import(pathToFileURL(join(options.site, 'page_interface.js')).href);
  const program = readFileSync(join(options.site, 'veltrane.js'), 'utf8');
  const made = new Set([...program.matchAll(/Module\.page\.(\w+)/g)].map((match) => match[1]));
  assert.deepEqual([...made].sort(), [...kPageCalls].sort(), 'the calls the program makes');
  const page = await opened();
  assert.deepEqual(await page.evaluate(() => Object.keys(window.veltrane.page).sort()),
                   [...kPageCalls].sort(), 'the calls the page implements');
  // The page learns the program's stage from the program, never from the screen's text.
  const {readdirSync} = await import('node:fs');
  for (const file of readdirSync(options.site).filter((name) => /^(?!xterm|addon).*\.js$/.test(name) &&
                                                                 name !== 'veltrane.js')) {
    const text = readFileSync(join(options.site, file), 'utf8');
    for (const words of ['Current score', 'RESULTS OF POINTS TEST', 'Please choose']) {
      assert.ok(!text.includes(words), `${file} looks for "${words}" on the screen`);
    }
  }
  await closed(page);
});

test('the report\'s arrival, the end and a fresh start are said in the live region; the focus stays', async () => {
  const page = await opened();
  await page.evaluate(() => {
    const live = document.querySelector('[aria-live]');
    window.spoken = [];
    new MutationObserver(() => window.spoken.push(live.textContent))
        .observe(live, {childList: true, characterData: true, subtree: true});
  });
  const focused = () => page.evaluate(() => document.activeElement === window.veltrane.term.textarea);
  const said = (words) => waitUntil(() => page.evaluate((words) => window.spoken.some((text) => text.includes(words)), words));
  await answerPointsTest(page, []);
  await press(page, 'p');
  assert.ok(await waitForText(page, 'CHECK PRINTER, AND PRESS ENTER'));
  await press(page, 'Enter');
  assert.ok(await said('The report is ready: print it, download it as text, or download it for a printer'),
            (await page.evaluate(() => window.spoken)).join('\n----\n'));
  assert.ok(await atMenu(page));
  // Said with the menu's words that came next, not replaced by them unheard.
  assert.ok(await said('Please choose 1 to 6'));
  assert.ok(await focused(), 'the focus on the screen after the report');
  await press(page, 'Shift+Tab');
  assert.ok(await said('The screen does not have the focus'));
  await press(page, 'Tab');  // (from the report's last control, the next is the screen)
  assert.ok(await focused(), 'the focus back with Tab');
  await press(page, 'Enter');
  await press(page, 'y');
  assert.ok(await said('Veltrane has ended'));
  await press(page, 'Enter');
  assert.ok(await said('Veltrane starts again'));
  await showsGolden(page, 'menu.txt');
  await press(page, 'Control+C');
  assert.ok(await said('Veltrane was ended by Ctrl-C'));
  await closed(page);
});

// The size of a cell in device pixels, and whether every cell can be scrolled into view and is
// then on the window, not hidden under anything.
function cellsInReach(page) {
  return page.evaluate(() => {
    const screen = document.querySelector('.xterm-screen');
    const out = [];
    for (let row = 0; row < 25; ++row) {
      for (let column = 0; column < 80; ++column) {
        const box = screen.getBoundingClientRect();
        const width = box.width / 80;
        const height = box.height / 25;
        const x = scrollX + box.left + (column + 0.5) * width;
        const y = scrollY + box.top + (row + 0.5) * height;
        window.scrollTo(x - innerWidth / 2, y - innerHeight / 2);
        const now = screen.getBoundingClientRect();
        const left = now.left + column * width;
        const top = now.top + row * height;
        const inside = left >= -0.5 && top >= -0.5 && left + width <= innerWidth + 0.5 &&
                       top + height <= innerHeight + 0.5;
        const hit = document.elementFromPoint(left + width / 2, top + height / 2);
        if (!inside || !hit || !screen.contains(hit)) out.push(`(${row}, ${column})`);
        if (out.length > 5) return out;
      }
    }
    window.scrollTo(0, 0);
    return out;
  });
}

const deviceCell = (page) => page.evaluate(() => {
  const cell = window.veltrane.term._core._renderService.dimensions.device.cell;
  return [cell.width, cell.height];
});

test('zoomed in to 200 and 400 %, a cell never has fewer device pixels, and every cell can be scrolled to', async () => {
  for (const [width, height] of [[1280, 1024], [1280, 800]]) {
    const plain = await openProgram(session, {viewport: {width, height}});
    await settled(plain);
    const atHundred = await deviceCell(plain);
    assert.deepEqual(await cellsInReach(plain), [], `${width}×${height}`);
    await closed(plain);
    for (const zoom of [2, 4]) {
      const name = `${width}×${height} at ${zoom * 100} %`;
      const page = await openProgram(session, {viewport: {width: width / zoom, height: height / zoom},
                                               deviceScaleFactor: zoom});
      await settled(page);
      const cell = await deviceCell(page);
      assert.ok(cell[0] >= atHundred[0] && cell[1] >= atHundred[1],
                `${name}: a cell of ${cell.join('×')} device pixels, ${atHundred.join('×')} at 100 %`);
      assert.deepEqual(await cellsInReach(page), [], `${name}: cells out of reach`);
      if (zoom === 4) await checkAccessible(page, name);
      // As keys are typed, the cursor's row comes into view.
      await type(page, '1');
      await typeAt(page, 'Just hit ENTER to continue', '\r');
      await typeAt(page, 'Just hit ENTER to start', '\r');
      await typeAt(page, 'Please enter 1 to 5 above....', '4');
      await typeAt(page, 'Please enter 1 to 10 above....', '1');
      assert.ok(await waitUntil(() => page.evaluate(() => {
        const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
        const buffer = window.veltrane.term.buffer.active;
        const top = screen.top + buffer.cursorY * screen.height / 25;
        const left = screen.left + buffer.cursorX * screen.width / 80;
        return top >= 0 && top + screen.height / 25 <= innerHeight && left >= 0 && left <= innerWidth;
      })), `${name}: the cursor's row out of view`);
      await closed(page);
    }
  }
});

test('on an upright phone the screen, its words and the keys use the height; every target takes a finger', async () => {
  for (const viewport of [{width: 390, height: 844}, {width: 844, height: 390}]) {
    const name = `${viewport.width}×${viewport.height}`;
    const page = await openProgram(session, {viewport, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
    await showsGolden(page, 'menu.txt');
    await settled(page);
    if (viewport.height > viewport.width) {
      const at = await page.evaluate(() => {
        const shown = ['#top', '#toolbar', '#report-actions', '.xterm-screen', '#words', '#keys']
          .map((selector) => document.querySelector(selector))
          .filter((element) => element && element.getClientRects().length > 0)
          .map((element) => element.getBoundingClientRect())
          .sort((a, b) => a.top - b.top);
        let reached = 0;
        let gap = 0;
        for (const box of shown) {
          gap = Math.max(gap, box.top - reached);
          reached = Math.max(reached, box.bottom);
        }
        gap = Math.max(gap, innerHeight - reached);
        const words = document.querySelector('#words');
        return {gap, height: innerHeight, font: parseFloat(getComputedStyle(words).fontSize),
                words: words.textContent};
      });
      assert.ok(at.gap <= 0.15 * at.height, `${name}: an empty band of ${at.gap} px`);
      assert.ok(at.font >= 14, `${name}: the words at ${at.font} px`);
      assert.match(at.words, /RUN the test/);
      assert.doesNotMatch(at.words, /[\u2500-\u25ff]/);
      await checkAccessible(page, `the menu on a phone, ${name}`);
    }
    // The report's buttons too, once there is a report.
    await answerPointsTest(page, []);
    await press(page, 'p');
    assert.ok(await waitForText(page, 'CHECK PRINTER, AND PRESS ENTER'));
    await press(page, 'Enter');
    assert.ok(await waitUntil(() => page.isVisible('#report-actions')));
    const small = await page.$$eval('#app button, #app a, #report-actions button, #report-actions a', (targets) =>
      targets.filter((target) => target.getClientRects().length > 0)
        .map((target) => [target.textContent.trim(), target.getBoundingClientRect()])
        .filter(([, box]) => box.width < 44 || box.height < 44)
        .map(([label, box]) => `${label} ${box.width.toFixed(1)}×${box.height.toFixed(1)}`));
    assert.deepEqual(small, [], `${name}: targets smaller than 44×44`);
    await closed(page);
  }
});

test('with more contrast asked for, every text colour on the menu stands at least 7:1 on black', async () => {
  const luminance = (hex) => {
    const [r, g, b] = [1, 3, 5].map((at) => {
      const c = parseInt(hex.slice(at, at + 2), 16) / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a, b) => {
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  };
  // The colours of the menu's text cells (a glyph that is no block or line), as the terminal
  // draws them now.
  const menuColours = (page) => page.evaluate(() => {
    const theme = window.veltrane.term.options.theme;
    const names = ['black', 'blue', 'green', 'cyan', 'red', 'magenta', 'yellow', 'white'];
    const colour = (pc) => pc < 8 ? theme[names[pc]]
                                  : theme['bright' + names[pc & 7][0].toUpperCase() + names[pc & 7].slice(1)];
    const seen = new Set();
    for (const value of window.veltrane.cells) {
      const character = value & 0xff;
      if (character === 32 || character === 0 || (character >= 176 && character <= 223)) continue;
      seen.add(`${colour((value >> 8) & 15)} ${colour((value >> 12) & 7)}`);
    }
    return [...seen];
  });
  for (const [more, least] of [[false, 4.1], [true, 7]]) {
    const page = await opened();
    if (more) {
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Emulation.setEmulatedMedia', {features: [{name: 'prefers-contrast', value: 'more'}]});
      await page.waitForFunction(() => window.veltrane.term.options.theme.brightBlue !== '#5555ff');
    }
    const pairs = await menuColours(page);
    assert.ok(pairs.length >= 4, pairs.join(', '));
    for (const pair of pairs) {
      const [foreground, background] = pair.split(' ');
      assert.ok(contrast(foreground, background) >= least,
                `${more ? 'more contrast' : 'the PC palette'}: ${pair} at ${contrast(foreground, background).toFixed(2)}:1`);
    }
    if (!more) {
      assert.ok(pairs.includes('#5555ff #000000'), 'the PC palette stays without the setting');
    } else {
      await checkAccessible(page, 'the menu with more contrast');
    }
    await closed(page);
  }
});

test('the first picture shows before the terminal emulator is in, and the terminal takes its place', async () => {
  const context = await session.browser.newContext();
  const page = await context.newPage();
  let release = null;
  const held = new Promise((done) => { release = done; });
  await page.route('**/xterm.js', async (route) => {
    await held;
    await route.continue();
  });
  await page.goto(session.url);
  await page.waitForFunction(() => window.veltrane && window.veltrane.timings.firstPicture > 0);
  // The menu's cells on a canvas in the screen's place: each block's centre in its colour.
  const first = await page.evaluate(() => {
    const canvas = document.querySelector('canvas.first-picture');
    const context = canvas.getContext('2d');
    const cells = window.veltrane.cells;
    const colours = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
                     '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff'];
    const wrong = [];
    let blocks = 0;
    for (let i = 0; i < 2000; ++i) {
      if ((cells[i] & 0xff) !== 219) continue;
      ++blocks;
      const x = Math.floor(((i % 80) + 0.5) * canvas.width / 80);
      const y = Math.floor((Math.floor(i / 80) + 0.5) * canvas.height / 25);
      const [r, g, b] = context.getImageData(x, y, 1, 1).data;
      const seen = '#' + [r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('');
      if (seen !== colours[(cells[i] >> 8) & 15]) wrong.push(`${i}: ${seen}`);
    }
    const box = canvas.getBoundingClientRect();
    return {term: window.veltrane.term, blocks, wrong: wrong.slice(0, 5), size: [box.width, box.height],
            menu: document.querySelector('#screen-text').innerText.includes('RUN the test')};
  });
  assert.equal(first.term, null, 'the terminal before its script');
  assert.ok(first.blocks > 500, `${first.blocks} blocks`);
  assert.deepEqual(first.wrong, [], 'blocks not in their colour');
  assert.ok(first.menu, 'the menu in the page\'s text');
  release();
  await page.waitForFunction(() => window.veltrane.timings.terminal > 0);
  await showsGolden(page, 'menu.txt');
  const after = await page.evaluate(() => {
    const box = document.querySelector('.xterm-screen').getBoundingClientRect();
    return {canvas: document.querySelectorAll('canvas.first-picture').length, size: [box.width, box.height]};
  });
  assert.equal(after.canvas, 0, 'the first picture stays');
  assert.ok(Math.abs(after.size[0] - first.size[0]) <= 1 && Math.abs(after.size[1] - first.size[1]) <= 1,
            `the screen ${first.size.join('×')} before the terminal, ${after.size.join('×')} with it`);
  await press(page, 'Enter');
  await showsGolden(page, 'quit.txt');
  await context.close();
});
