// A picture in the screen's place: the map's 640x480 picture (map.png, made by the build from
// the map's data) over the terminal, scaled to the screen's box with crisp pixels, at a whole
// number of device pixels for each of its pixels where the box has room for two or more. Its text
// alternative says what the map says. The page shows it when the program asks
// (Module.page.showPicture) and takes it away when the screen changes (hidePicture); keys and
// taps go on to the terminal underneath.

const kWidth = 640;
const kHeight = 480;

let cover = null;
let image = null;
let resizing = null;

function fit(box) {
  const ratio = window.devicePixelRatio || 1;
  let scale = Math.min(box.clientWidth / kWidth, box.clientHeight / kHeight);
  // Whole device pixels for each of the picture's pixels where the box holds two or more: below
  // that a whole number would leave it much smaller than the box (a phone's 1.7 as 1).
  const devicePixels = Math.floor(scale * ratio);
  if (devicePixels >= 2) scale = devicePixels / ratio;
  image.style.width = `${kWidth * scale}px`;
  image.style.height = `${kHeight * scale}px`;
}

// The words as a text alternative: one sentence for each line.
const sentences = (words) => words.trim().split('\n').map((line) => line.replace(/[.:]?$/, '.')).join(' ');

export function showPicture(box, words) {
  if (!cover) {
    cover = document.createElement('div');
    cover.id = 'picture';
    Object.assign(cover.style, {
      position: 'absolute', inset: '0', display: 'flex', alignItems: 'center',
      justifyContent: 'center', background: '#000', pointerEvents: 'none',
    });
    image = document.createElement('img');
    image.src = 'map.png';
    image.width = kWidth;
    image.height = kHeight;
    image.style.imageRendering = 'pixelated';
    cover.append(image);
    resizing = new ResizeObserver(() => fit(box));
  }
  image.alt = sentences(words);
  if (!cover.isConnected) {
    if (getComputedStyle(box).position === 'static') box.style.position = 'relative';
    box.append(cover);
    resizing.observe(box);
  }
  fit(box);
  // The rows of cells under it say the same in less order: the picture's words stand for them.
  document.getElementById('screen-text')?.setAttribute('aria-hidden', 'true');
}

export function hidePicture() {
  if (!cover?.isConnected) return;
  resizing.disconnect();
  cover.remove();
  document.getElementById('screen-text')?.removeAttribute('aria-hidden');
}
