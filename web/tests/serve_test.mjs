// The site's server (web/serve.mjs) on a small folder of its own: what it answers to bad and
// hostile requests, that it lives on after them, its compressed copies and its headers, and
// the one line it says when its port is taken.
//   node --test web/tests/serve_test.mjs
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync} from 'node:fs';
import {request as httpRequest, createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {after, before, test} from 'node:test';
import {fileURLToPath} from 'node:url';
import {brotliCompressSync, brotliDecompressSync, gunzipSync, gzipSync} from 'node:zlib';

import {serveSite} from '../serve.mjs';

const kServer = join(dirname(fileURLToPath(import.meta.url)), '..', 'serve.mjs');
const kScript = 'console.log("the page");\n'.repeat(20);

let folder;
let site;
let server;
let port;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'veltrane-serve-'));
  site = join(folder, 'site');
  const outside = join(folder, 'outside');
  mkdirSync(site);
  mkdirSync(outside);
  writeFileSync(join(site, 'index.html'), '<!doctype html><title>t</title>\n');
  writeFileSync(join(site, 'page.js'), kScript);
  writeFileSync(join(site, 'page.js.gz'), gzipSync(kScript));
  writeFileSync(join(site, 'page.js.br'), brotliCompressSync(kScript));
  writeFileSync(join(outside, 'secret.txt'), 'not for the web\n');
  symlinkSync(join(outside, 'secret.txt'), join(site, 'secret.txt'));
  symlinkSync(outside, join(site, 'elsewhere'));
  // A compressed copy that leads out of the folder is no more served than the file itself.
  symlinkSync(join(outside, 'secret.txt'), join(site, 'index.html.gz'));
  ({server} = await serveSite(site));
  port = server.address().port;
});

after(async () => {
  await new Promise((done) => server.close(done));
  rmSync(folder, {recursive: true, force: true});
});

// One request with exactly these headers; resolves to {status, headers, body}.
function get(path, headers = {}) {
  return new Promise((done, fail) => {
    const request = httpRequest({host: '127.0.0.1', port, path, method: 'GET',
                                 headers: {host: `127.0.0.1:${port}`, ...headers}}, (response) => {
      const parts = [];
      response.on('data', (part) => parts.push(part));
      response.on('end', () => done({status: response.statusCode, headers: response.headers,
                                     body: Buffer.concat(parts)}));
    });
    request.on('error', fail);
    request.setTimeout(5000, () => request.destroy(new Error(`no answer to ${path} within 5 s`)));
    request.end();
  });
}

test('bad and hostile requests are refused, and the server answers the next one', async () => {
  const cases = [
    {name: 'a foreign name in Host', path: '/', host: `attacker.example:${port}`, status: 421},
    {name: 'our address on another port', path: '/', host: `127.0.0.1:${port + 1}`, status: 421},
    {name: 'no port in Host', path: '/', host: 'localhost', status: 421},
    {name: 'localhost', path: '/', host: `localhost:${port}`, status: 200},
    {name: 'the IPv6 loopback', path: '/', host: `[::1]:${port}`, status: 200},
    {name: 'a symbolic link to a file outside', path: '/secret.txt', status: 404},
    {name: 'a file through a linked folder outside', path: '/elsewhere/secret.txt', status: 404},
    {name: 'an escaped climb out of the folder', path: '/%2e%2e/outside/secret.txt', status: 404},
    {name: 'a folder', path: '/elsewhere/', status: 404},
    {name: 'a lone percent sign', path: '/%', status: 400},
    {name: 'a broken escape', path: '/page%E0%A4%A.js', status: 400},
    {name: 'a NUL byte', path: '/page.js%00.html', status: 400},
  ];
  for (const {name, path, host, status} of cases) {
    const response = await get(path, host ? {host} : {});
    assert.equal(response.status, status, name);
    assert.ok(!response.body.includes('not for the web'), name);
    assert.equal((await get('/')).status, 200, `the server still answers after ${name}`);
  }
});

test('the compressed copy a browser accepts, with the headers the page needs', async () => {
  const cases = [
    {accept: 'gzip, deflate, br, zstd', encoding: 'br'},
    {accept: 'gzip', encoding: 'gzip'},
    {accept: 'br;q=0, gzip;q=0.5', encoding: 'gzip'},
    {accept: '', encoding: undefined},
    {accept: 'identity', encoding: undefined},
  ];
  for (const {accept, encoding} of cases) {
    const response = await get('/page.js', {'accept-encoding': accept});
    assert.equal(response.status, 200, accept);
    assert.equal(response.headers['content-encoding'], encoding, accept);
    assert.equal(response.headers.vary, 'Accept-Encoding', accept);
    assert.equal(response.headers['content-type'], 'text/javascript; charset=utf-8', accept);
    const decoded = {br: brotliDecompressSync, gzip: gunzipSync}[encoding];
    const body = decoded ? decoded(response.body) : response.body;
    assert.equal(body.toString(), kScript, accept);
  }
  // The page itself, whose gzip copy is a link out of the folder: sent plain.
  const page = await get('/', {'accept-encoding': 'gzip'});
  assert.equal(page.headers['content-encoding'], undefined);
  assert.match(page.body.toString(), /<title>t<\/title>/);
  assert.equal(page.headers['x-content-type-options'], 'nosniff');
  assert.match(page.headers['content-security-policy'], /default-src 'self'/);
  assert.equal((await get('/%')).headers['x-content-type-options'], 'nosniff');
  // Asked again with its tag, a file is not sent again.
  const {etag} = (await get('/page.js', {'accept-encoding': 'br'})).headers;
  const again = await get('/page.js', {'accept-encoding': 'br', 'if-none-match': etag});
  assert.equal(again.status, 304);
  assert.equal(again.body.length, 0);
});

test('a port in use gets one line that says how to pick another', async () => {
  const holder = createServer();
  await new Promise((done) => holder.listen(0, '127.0.0.1', done));
  const taken = holder.address().port;
  try {
    const child = spawn(process.execPath, [kServer, site, String(taken)], {stdio: ['ignore', 'pipe', 'pipe']});
    let output = '';
    child.stdout.on('data', (part) => { output += part; });
    child.stderr.on('data', (part) => { output += part; });
    const status = await new Promise((done) => child.on('exit', done));
    assert.equal(status, 1);
    assert.equal(output.trimEnd().split('\n').length, 1, output);
    assert.match(output, new RegExp(`Port ${taken} is in use.*WEB_PORT=`));
  } finally {
    await new Promise((done) => holder.close(done));
  }
});
