// Keys to the program, from the keyboard and from the on-screen keys, and the focus: shown
// plainly, and given back to the screen by a click anywhere but on a control.
//
// The browser keeps its own keys: zoom, reload, full screen, developer tools, tabs and
// windows, history, and every Cmd key. Shift+Tab leaves the screen, and so does Tab once the
// program has ended; every other key is the program's.
const kZoomKeys = new Set(['+', '=', '-', '_', '0']);
const browserKeeps = (event) =>
  event.metaKey || ['F5', 'F11', 'F12'].includes(event.key) ||
  (event.ctrlKey && (kZoomKeys.has(event.key) || /^Numpad(Add|Subtract|0)$/.test(event.code))) ||
  (event.ctrlKey && /^[rtnw]$/i.test(event.key)) ||
  (event.ctrlKey && ['Tab', 'PageUp', 'PageDown'].includes(event.key)) ||
  (event.ctrlKey && event.shiftKey && /^[ijc]$/i.test(event.key)) ||
  (event.altKey && ['ArrowLeft', 'ArrowRight', 'Home'].includes(event.key));
// Keys the browser would otherwise act on itself (F1 help, F3 find, Ctrl-P print, Alt menus) go
// to the program alone.
const programTakes = (event) => /^F([1-9]|1[0-2])$/.test(event.key) || event.ctrlKey || event.altKey;

// The on-screen keys: label, bytes, the name a screen reader says where the label is a sign.
const kKeys = [
  ['1', '1'], ['2', '2'], ['3', '3'], ['4', '4'], ['5', '5'], ['6', '6'], ['7', '7'], ['8', '8'],
  ['9', '9'], ['0', '0'], ['y', 'y'], ['n', 'n'], ['P', 'P'], ['Esc', '\x1b', 'Escape'],
  ['Ctrl-C', '\x03', 'Control C'], ['\u232b', '\x7f', 'Backspace'],
  ['Home', '\x1b[H'], ['PgUp', '\x1b[5~', 'Page Up'], ['PgDn', '\x1b[6~', 'Page Down'],
  ['End', '\x1b[F'], ['Space', ' '], ['Enter', '\r', 'Enter', 'wide'],
];

const kHere = 'Keys go to the program. Shift+Tab leaves the screen.';

// term(): the terminal emulator, once it is there (until then the on-screen keys type, and the
// keyboard waits for it); send(data): a keystroke for the program; running(): whether the
// program runs; left(): the screen lost the focus to something on the page; fitSoon(): the
// layout changed.
export function createKeys({term: terminal, screenBox, focusNote, keysPanel, keysToggle, send,
                            running, left, fitSoon}) {
  const leavesScreen = (event) =>
    event.key === 'Tab' && !event.ctrlKey && !event.altKey && (event.shiftKey || !running());

  const touch = window.matchMedia('(pointer: coarse)');
  let had = false;
  const updateFocus = () => {
    const term = terminal();
    const here = !!term && document.activeElement === term.textarea;
    screenBox.classList.toggle('focused', here);
    focusNote.classList.toggle('away', !here);
    focusNote.textContent = here ? kHere
      : touch.matches ? 'Tap the screen to type on the keyboard; the keys below work at any time.'
      : 'The screen does not have the focus: click it, or Tab to it, to type.';
  };
  // Said once when the focus has gone elsewhere on the page (not when the window lost it).
  const checkLeft = () => {
    const here = document.activeElement === terminal().textarea;
    if (had && !here && document.hasFocus() && document.activeElement !== document.body) left();
    had = here;
  };
  const focusScreen = () => {
    if (!terminal()) return;
    terminal().focus();
    updateFocus();
    had = true;
  };
  document.addEventListener('click', (event) => {
    const term = terminal();
    if (!term || !term.element ||
        event.target.closest('button, a, input, select, textarea, summary, #keys')) return;
    // A selection made in the sheet or the text stays for copying.
    const selection = window.getSelection();
    if (selection && !selection.isCollapsed && !term.element.contains(event.target)) return;
    focusScreen();
  });

  for (const [label, bytes, name, wide] of kKeys) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    button.dataset.key = name || label;
    // Named by the key it gives; a label in letters leads the name, so that speech input can
    // say what is written on the key (a sign, as for Backspace, is named by its word alone).
    if (name && name !== label) {
      button.setAttribute('aria-label', /^[\w-]+$/.test(label) ? `${label} (${name})` : name);
    }
    if (wide) button.className = wide;
    // The key does not take the focus from the screen; it types.
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => send(bytes));
    keysPanel.appendChild(button);
  }
  const showKeys = (shown) => {
    keysPanel.hidden = !shown;
    keysToggle.setAttribute('aria-pressed', String(shown));
    fitSoon();
  };
  showKeys(touch.matches);
  keysToggle.addEventListener('click', () => showKeys(keysPanel.hidden));

  return {
    focusScreen,
    // Once the terminal is open: its keys, and its focus followed.
    opened() {
      const term = terminal();
      term.onData(send);
      term.attachCustomKeyEventHandler((event) => {
        if (browserKeeps(event) || leavesScreen(event)) return false;
        if (event.type === 'keydown' && programTakes(event)) event.preventDefault();
        return true;
      });
      term.textarea.addEventListener('focus', () => {
        updateFocus();
        had = true;
      });
      term.textarea.addEventListener('blur', () => {
        updateFocus();
        // (After a beat: a button of the page that gives the focus back at once is no leaving.)
        setTimeout(checkLeft, 400);
      });
    },
  };
}
