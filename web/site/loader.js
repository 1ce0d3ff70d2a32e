// Loading the program: the parts counted as they arrive, the program's first run started as
// soon as its script is in (before the terminal emulator, the larger file), and the reason in
// words, with what to do, when it cannot start.
import {kPageCalls} from './page_interface.js';

const $ = (id) => document.getElementById(id);
const code = (text) => Object.assign(document.createElement('code'), {textContent: text});

// The parts whose scripts are waited for, and what a person calls them.
const kParts = {'xterm.js': 'the terminal emulator', 'veltrane.js': 'the program'};

export function createLoader(veltrane) {
  const statusText = $('status-text');
  const progress = $('progress');
  const timings = veltrane.timings;

  const fail = (reason, ...advice) => {
    if (veltrane.failure) return;
    veltrane.failure = reason;
    $('status').classList.add('failed');
    statusText.textContent = '';
    progress.hidden = true;
    statusText.append(reason, ...advice);
  };
  const programFailed = (failure) => {
    fail('Veltrane could not start: its program (veltrane.wasm) did not load or run. ',
         `The browser said: ${failure && failure.message ? failure.message : failure}. `,
         'Check the connection and reload the page.');
  };

  // (Opened from the disk, no module runs at all: from_disk.js says so there.)
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser has no WebAssembly, or it is turned off, and Veltrane needs it. ',
         'Turn it on or use a browser that has it.');
  }

  const runProgram = (page) => new Promise((resolve) =>
    resolve(createVeltrane({page, print: () => {}, printErr: (text) => console.error(text)})));

  // The program's first run begins before the page is ready: what it hands the page waits here
  // in order (the cells copied: they are a view of its memory) until the page adopts the run;
  // from there on the calls go straight through.
  let pageTarget = null;
  const pendingCalls = [];
  const forwardingPage = {};
  for (const name of kPageCalls) {
    forwardingPage[name] = (...args) => {
      if (pageTarget) return pageTarget[name](...args);
      if (name === 'present') args[0] = Uint16Array.from(args[0]);
      return new Promise((resolve) => pendingCalls.push(() => resolve(pageTarget[name](...args))));
    };
  }
  let beginFirstRun = null;
  const firstRun = new Promise((resolve) => { beginFirstRun = resolve; })
    .then(() => runProgram(forwardingPage));
  firstRun.catch(programFailed);
  // Once the program's script has run, which may be before the page is ready or after it.
  const startFirstRun = () => {
    if (veltrane.failure || !beginFirstRun || typeof createVeltrane !== 'function') return;
    timings.start = performance.now();
    beginFirstRun();
    beginFirstRun = null;
  };

  let loaded = 0;
  const stepDone = (next) => {
    progress.value = ++loaded;
    if (!veltrane.failure && next) statusText.textContent = `${next}\u2026`;
  };
  const partOf = (target) => target instanceof HTMLScriptElement &&
                             Object.keys(kParts).find((name) => target.src.endsWith('/' + name));
  // (On the document: a load event never goes on to the window.)
  document.addEventListener('load', (event) => {
    const part = partOf(event.target);
    if (part === 'veltrane.js') {
      stepDone('Loading Veltrane: the terminal emulator');
      startFirstRun();
    } else if (part) {
      stepDone('Loading Veltrane: the font');
    }
  }, true);
  window.addEventListener('error', (event) => {
    const part = partOf(event.target);
    if (part) {
      fail(`A part of Veltrane, ${kParts[part]} (${part}), could not be loaded. `,
           'Check the connection and reload the page; if it goes on, the site is incomplete: ',
           code('make web'), ' builds it whole.');
    }
  }, true);
  if (!veltrane.failure) statusText.textContent = 'Loading Veltrane: the program\u2026';
  // (The program's script, which need not wait for the document, may have run already.)
  startFirstRun();

  return {
    fail,
    programFailed,
    stepDone,
    startFirstRun,
    // A run of the program on the page: the first run, adopted with what it said meanwhile, or
    // a fresh one.
    run(page) {
      if (pageTarget) return runProgram(page);
      startFirstRun();
      pageTarget = page;
      for (const call of pendingCalls.splice(0)) call();
      return firstRun;
    },
  };
}
