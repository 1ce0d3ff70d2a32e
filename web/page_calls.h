// The program's side of its interface with the page: every call it makes on the page
// (Module.page), in one place. The page's side, with what each call is handed and gives back,
// is declared in site/page_interface.js; the browser test holds the two to the same names.
// Built with emscripten only.
#pragma once

#include <cstdint>

namespace veltrane::page {

// The Unicode glyph of each of the 256 code page 437 bytes.
void setGlyphs(const char32_t* table);
// The 80 by 25 cells (character | attribute << 8) and the cursor.
void present(const std::uint16_t* cells, int count, int cursorRow, int cursorColumn,
             bool cursorVisible);
// Waits until the page has keystrokes, then copies at most capacity bytes of them; their number.
int readInput(std::uint8_t* buffer, int capacity);
// What the screen says now that it did not at the last wait (for the live region), and all it
// says (for the words beside the screen); plain lines, UTF-8.
void announce(const char* words, const char* screenWords);
// A picture in the screen's place, the site's map.png (the map's), with the words that say
// what it shows as its text; and the screen's cells again in its place.
void showPicture(const char* words);
void hidePicture();
// The stage of the program's flow: "menu", "points test" or "results".
void stage(const char* name);
// Waits until the page has taken the report: its bytes, and its text in UTF-8.
void offerReport(const char* bytes, int length, const char* text);
// The program has ended with the status; waits for good: the page starts a fresh program.
[[noreturn]] void ended(int status);

}  // namespace veltrane::page
