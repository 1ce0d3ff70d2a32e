// The terminal emulator (xterm.js) and its WebGL renderer: loaded after the first picture, so
// that the page's largest files hold it up not at all, and opened over the first picture at the
// font size that fits. Where there is no WebGL, or it is lost, xterm.js draws with its own
// renderer.
import {kColumns, kRows} from './cells.js';

const hasWebgl = () => {
  try {
    return !!document.createElement('canvas').getContext('webgl2');
  } catch {
    return false;
  }
};

// A script, in; whether it loaded.
const loadScript = (src) => new Promise((loaded) => {
  const script = document.createElement('script');
  script.src = src;
  script.onload = () => loaded(true);
  script.onerror = () => loaded(false);
  document.head.appendChild(script);
});

// Both scripts at once: the renderer's where the browser has WebGL (webglWanted). The promise
// holds whether the renderer came; it never settles when the terminal emulator did not come
// (the loader says so in words).
export function loadTerminalScripts() {
  const webglWanted = hasWebgl();
  const webgl = webglWanted ? loadScript('addon-webgl.js') : Promise.resolve(false);
  const loaded = new Promise((done) => {
    loadScript('xterm.js').then((arrived) => {
      if (arrived) webgl.then(done);
    });
  });
  return {webglWanted, loaded};
}

// The terminal in place, with the WebGL renderer when it came; rendererChanged(name) is told
// 'webgl' or 'dom', now and when the WebGL context is lost.
export function openTerminal(place, {theme, fontSize, reducedMotion, webgl, rendererChanged}) {
  const term = new Terminal({
    cols: kColumns, rows: kRows, scrollback: 0, theme, fontFamily: '"Veltrane Mono", monospace',
    fontSize, lineHeight: 1, cursorStyle: 'underline', cursorBlink: !reducedMotion.matches,
    drawBoldTextInBrightColors: false, allowTransparency: false, convertEol: false,
    disableStdin: false,
  });
  reducedMotion.addEventListener('change', () => { term.options.cursorBlink = !reducedMotion.matches; });
  term.open(place);
  let renderer = 'dom';
  if (webgl) {
    try {
      const addon = new WebglAddon.WebglAddon();
      addon.onContextLoss(() => {
        addon.dispose();
        rendererChanged('dom');
      });
      term.loadAddon(addon);
      renderer = 'webgl';
    } catch {}
  }
  rendererChanged(renderer);
  return term;
}
