// The PC's sixteen colours and the terminal's theme of them. With the system's setting for more
// contrast (prefers-contrast: more) every colour is raised towards white until it stands at
// least 7:1 on black, keeping its hue: the dark blues, the light blue of "(FULL VERSION)" and
// the light red fall short of that in the PC's own palette. Otherwise the PC's palette stays.

// The PC's colours, by colour number.
export const kPcColours = Object.freeze([
  '#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
  '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff',
]);

// A PC colour number as the terminal's colour number: blue and red change places.
export const terminalColour = (pc) => (pc & 8) | ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);

const channels = (hex) => [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));
const hex = (rgb) => '#' + rgb.map((value) => Math.round(value).toString(16).padStart(2, '0')).join('');

// WCAG's relative luminance, and the contrast of a colour on black.
const luminance = (rgb) => {
  const [r, g, b] = rgb.map((value) => {
    const c = value / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};
export const contrastOnBlack = (colour) => (luminance(channels(colour)) + 0.05) / 0.05;

const kMoreContrast = 7;
// The colour mixed with the least white that gives it the contrast (black stays black).
const raised = (colour) => {
  if (colour === '#000000' || contrastOnBlack(colour) >= kMoreContrast) return colour;
  const rgb = channels(colour);
  const mix = (t) => hex(rgb.map((value) => value + t * (255 - value)));
  let low = 0;
  let high = 1;
  for (let step = 0; step < 20; ++step) {
    const middle = (low + high) / 2;
    if (contrastOnBlack(mix(middle)) >= kMoreContrast) high = middle; else low = middle;
  }
  // Rounded to whole channels, then up one step if the rounding fell short.
  for (let t = high; ; t = Math.min(1, t + 1 / 255)) {
    if (contrastOnBlack(mix(t)) >= kMoreContrast) return mix(t);
  }
};

export const kRaisedColours = Object.freeze(kPcColours.map(raised));

const kThemeNames = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white'];

// The terminal's theme for a palette of sixteen PC colours.
export function themeOf(colours) {
  const theme = {
    background: colours[0], foreground: colours[7], cursor: colours[7], cursorAccent: colours[0],
  };
  for (let pc = 0; pc < 16; ++pc) {
    const number = terminalColour(pc);
    const name = kThemeNames[number & 7];
    theme[number < 8 ? name : 'bright' + name[0].toUpperCase() + name.slice(1)] = colours[pc];
  }
  return theme;
}

// The palette the system asks for now, and a call whenever that changes.
export function watchPalette(changed) {
  const more = window.matchMedia('(prefers-contrast: more)');
  const current = () => (more.matches ? kRaisedColours : kPcColours);
  more.addEventListener('change', () => changed(current()));
  return current();
}
