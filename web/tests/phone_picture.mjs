// Draws the picture of the page on a phone for the README: the site that make web wrote, in
// headless chromium at 390 by 844 CSS pixels (touch, twice the pixels), at the menu. It draws
// with xterm.js's default renderer, the same cells: headless chromium's software WebGL,
// captured at more than one pixel per CSS pixel, comes out magnified.
//   node web/tests/phone_picture.mjs --site build-web/site --output docs/phone.png
import {parseArgs} from 'node:util';

import {openProgram, settled, startBrowser, waitForText} from './browser.mjs';

const {values: options} = parseArgs({
  options: {site: {type: 'string', default: 'build-web/site'}, output: {type: 'string', default: 'docs/phone.png'}},
});

const session = await startBrowser(options.site, {webgl: false});
try {
  const page = await openProgram(session, {viewport: {width: 390, height: 844}, deviceScaleFactor: 2,
                                           isMobile: true, hasTouch: true});
  await settled(page);
  if (!(await waitForText(page, 'Please choose 1 to 6 above'))) throw new Error('no menu on the page');
  // The focus on the screen, as after a tap on it; the cursor between its beats.
  await page.evaluate(() => window.veltrane.term.focus());
  await page.screenshot({path: options.output, animations: 'disabled', caret: 'hide'});
  console.log(`wrote ${options.output}`);
} finally {
  await session.close();
}
