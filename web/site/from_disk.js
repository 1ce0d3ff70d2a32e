// The page's one classic script, since a browser runs no module of a page opened from the disk
// (file://), and so none of the others can say why nothing starts: this one says it there.
'use strict';

if (location.protocol === 'file:') {
  const code = (text) => Object.assign(document.createElement('code'), {textContent: text});
  document.getElementById('status').classList.add('failed');
  document.getElementById('progress').hidden = true;
  const statusText = document.getElementById('status-text');
  statusText.textContent = '';
  statusText.append('Veltrane cannot start from a file opened on the disk: browsers refuse to ' +
                    'load its program from there. ', 'Serve the folder instead, for example with ',
                    code('make web-run'), ', and open the address it prints (http://127.0.0.1:8037/).');
}
