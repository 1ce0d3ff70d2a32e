// The printed report on the page: the sheet under the screen and the three ways to take it
// away (the browser's print of the sheet alone, a text download, the printer's bytes); nothing
// is downloaded until it is asked for. The program hands the report's text made as the native
// program's print queue gets it, so the page converts nothing.
const $ = (id) => document.getElementById(id);

// focusScreen(): the keys go to the program again; shown(): the layout changed and the report
// is there.
export function createReport({focusScreen, fitSoon, ready}) {
  const report = $('report');
  const actions = $('report-actions');
  const sheet = $('report-sheet');
  let urls = [];

  for (const id of ['report-text', 'report-prn']) $(id).addEventListener('click', focusScreen);
  $('report-print').addEventListener('click', () => {
    window.print();
    focusScreen();
  });
  // While the sheet prints, the document is titled as the report: the name a browser gives the
  // PDF it saves.
  const title = document.title;
  window.addEventListener('beforeprint', () => {
    if (!report.hidden) document.title = 'Veltrane report';
  });
  window.addEventListener('afterprint', () => { document.title = title; });
  $('report-close').addEventListener('click', () => {
    report.hidden = true;
    actions.hidden = true;
    fitSoon();
    focusScreen();
  });

  return {
    offer(bytes, text) {
      for (const url of urls) URL.revokeObjectURL(url);
      urls = [
        URL.createObjectURL(new Blob([text], {type: 'text/plain;charset=utf-8'})),
        URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'})),
      ];
      $('report-text').href = urls[0];
      $('report-prn').href = urls[1];
      sheet.textContent = text;
      report.hidden = false;
      actions.hidden = false;
      fitSoon();
      ready();
    },
  };
}
