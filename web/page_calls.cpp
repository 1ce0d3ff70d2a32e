/*
 * Carries C++ calls to the JavaScript object Module.page, with pointers passed as byte addresses
 * into the WebAssembly heap. Most calls return at once; reading input, offering a report and
 * ending suspend the C++ side on a promise.
 */
#include "web/page_calls.h"

#include <emscripten.h>

namespace veltrane::page {

namespace {

// Shifting by 2 turns the byte address into a 32-bit index: address 4096 gives entries 1024 to
// 1279. slice copies them.
EM_JS(void, jsSetGlyphs, (const char32_t* table),
      { Module.page.setGlyphs(HEAPU32.slice(table >> 2, (table >> 2) + 256)); });

// Unlike slice, subarray is a view of live memory, so its cells change when C++ next writes them.
EM_JS(void, jsPresent,
      (const std::uint16_t* cells, int count, int cursorRow, int cursorColumn, int cursorVisible), {
        Module.page.present(HEAPU16.subarray(cells >> 1, (cells >> 1) + count), cursorRow,
                            cursorColumn, cursorVisible != 0);
      });

// The page must return at most capacity bytes, since set copies them all into buffer unchecked.
EM_ASYNC_JS(int, jsReadInput, (std::uint8_t * buffer, int capacity), {
  const bytes = await Module.page.nextInput(capacity);
  HEAPU8.set(bytes, buffer);
  return bytes.length;
});

EM_JS(void, jsAnnounce, (const char* words, const char* screenWords),
      { Module.page.announce(UTF8ToString(words), UTF8ToString(screenWords)); });

EM_JS(void, jsShowPicture, (const char* words), { Module.page.showPicture(UTF8ToString(words)); });

EM_JS(void, jsHidePicture, (), { Module.page.hidePicture(); });

EM_JS(void, jsStage, (const char* name), { Module.page.stage(UTF8ToString(name)); });

EM_ASYNC_JS(void, jsOfferReport, (const char* bytes, int length, const char* text), {
  await Module.page.offerReport(HEAPU8.slice(bytes, bytes + length), UTF8ToString(text));
});

// The promise never resolves, so C++ never resumes; the unreachable mark in ended() depends on
// this.
EM_ASYNC_JS(void, jsEnded, (int status), {
  Module.page.ended(status);
  await new Promise(function(){});
});

}  // namespace

void setGlyphs(const char32_t* table) { jsSetGlyphs(table); }

void present(const std::uint16_t* cells, int count, int cursorRow, int cursorColumn,
             bool cursorVisible) {
  jsPresent(cells, count, cursorRow, cursorColumn, cursorVisible ? 1 : 0);
}

int readInput(std::uint8_t* buffer, int capacity) { return jsReadInput(buffer, capacity); }

void announce(const char* words, const char* screenWords) { jsAnnounce(words, screenWords); }

void showPicture(const char* words) { jsShowPicture(words); }

void hidePicture() { jsHidePicture(); }

void stage(const char* name) { jsStage(name); }

void offerReport(const char* bytes, int length, const char* text) {
  jsOfferReport(bytes, length, text);
}

void ended(int status) {
  jsEnded(status);
  __builtin_unreachable();
}

}  // namespace veltrane::page
