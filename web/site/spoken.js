// What a screen reader is told, and the screen's words on the page: the program's words at each
// wait for a key go to the polite live region, and so do the page's own events (the report is
// ready, the program ended or started again, the screen lost its focus). An event said just
// before the program's next words is said with them, so that neither replaces the other
// unheard. All that the screen says shows in words under it on an upright screen.
export function createSpoken({region, words}) {
  let event = '';
  return {
    // The program's new words, and all that the screen says.
    screen(newWords, screenWords) {
      region.textContent = event ? `${event}\n${newWords}` : newWords;
      event = '';
      words.textContent = screenWords;
    },
    // One of the page's events.
    say(text) {
      event = text;
      region.textContent = text;
    },
  };
}
