// The interface between the page and the program (veltrane.wasm with veltrane.js), declared
// once: the calls the program makes on the page, Module.page, each with what it is handed and
// what it gives back. The program's side is web/page_calls.cpp; the browser test holds the two
// to the same names. The program is created by createVeltrane({page, print, printErr}), the
// function that veltrane.js defines.

export const kPageCalls = Object.freeze([
  // (table: Uint32Array of 256): the Unicode code point of every code page 437 byte. First.
  'setGlyphs',
  // (cells: Uint16Array of 80 × 25, a view of the program's memory: character | attribute << 8,
  // row by row; cursorRow, cursorColumn: numbers; cursorVisible: boolean), whenever anything
  // changed since the last time.
  'present',
  // (capacity: number) → Promise of a Uint8Array of at most capacity bytes: the next keystrokes,
  // whole, as a terminal sends them. The program waits for it.
  'nextInput',
  // (words: string, screenWords: string): at a wait for a key, what the screen says that it did
  // not at the last wait, for the live region, and all that it says; plain lines.
  'announce',
  // (words: string): show the picture in the screen's place (the map's, map.png), with the
  // words (plain lines) that say what it shows as its text alternative.
  'showPicture',
  // (): the screen's cells in its place again.
  'hidePicture',
  // (name: 'menu' | 'points test' | 'results'): the stage of the program's flow it has come to.
  'stage',
  // (bytes: Uint8Array, text: string) → Promise: the printed report, as code page 437 bytes and
  // in UTF-8; the program waits until the page has taken it.
  'offerReport',
  // (status: number): the program has ended, 0 at the farewell, 128 + a signal's number when a
  // signal ended it. It waits for good; a new program is created to start again.
  'ended',
]);

// The page's object as the program gets it, checked against the declaration: a call missing
// or one too many is a fault of the page, said at once rather than when the program first
// makes the call.
export function pageForProgram(calls) {
  const names = Object.keys(calls).sort();
  const declared = [...kPageCalls].sort();
  if (names.join() !== declared.join()) {
    throw new Error(`the page implements ${names.join(', ')}; declared are ${declared.join(', ')}`);
  }
  return Object.freeze({...calls});
}
