// Serves a folder as a static web site on 127.0.0.1 and prints its address:
//   node web/serve.mjs build-web/site [port]
// The browser test starts the same server in its own process (serveSite).
//
// It is a server for one person's machine, and answers as such: only the names of its own
// address in Host (so that a web page elsewhere cannot reach it through a name that points
// at 127.0.0.1), only regular files that really lie inside the folder (a symbolic link out of
// it is not followed), and a bad request costs that request alone, never the server.
import {createServer} from 'node:http';
import {open, realpath} from 'node:fs/promises';
import {extname, join, sep} from 'node:path';
import {fileURLToPath} from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// What the page needs and no more: its own files, WebAssembly compiled from them, the inline
// styles that xterm.js sets on its elements, and downloads made on the page (blob:).
export const kContentSecurityPolicy = [
  "default-src 'self'", "script-src 'self' 'wasm-unsafe-eval'", "style-src 'self' 'unsafe-inline'",
  "img-src 'self' blob: data:", "font-src 'self'", "connect-src 'self'", "worker-src 'self'",
  "manifest-src 'self'", "object-src 'none'", "base-uri 'none'", "form-action 'none'",
  "frame-ancestors 'none'",
].join('; ');

// The compressed copies that make web writes beside each file, best first.
const kEncodings = [['br', '.br'], ['gzip', '.gz']];

// The encodings that an Accept-Encoding header accepts (q=0 refuses one).
function acceptedEncodings(header = '') {
  const accepted = new Set();
  for (const part of header.split(',')) {
    const [name, ...parameters] = part.trim().toLowerCase().split(';');
    const q = parameters.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) accepted.add(name);
  }
  return accepted;
}

// The regular file at path, opened, when its real path lies inside root; null otherwise.
async function openInside(root, path) {
  let real;
  try {
    real = await realpath(path);
  } catch {
    return null;
  }
  if (!real.startsWith(root + sep)) return null;
  const handle = await open(real, 'r');
  const stats = await handle.stat();
  if (!stats.isFile()) {
    await handle.close();
    return null;
  }
  return {handle, stats};
}

function plain(response, status, text) {
  response.writeHead(status, {
    'Content-Type': 'text/plain; charset=utf-8',
    'X-Content-Type-Options': 'nosniff',
  });
  response.end(`${text}\n`);
}

async function answer(root, hosts, request, response) {
  if (!hosts.has((request.headers.host || '').toLowerCase())) {
    plain(response, 421, 'this server answers only for its own address');
    return;
  }
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.setHeader('Allow', 'GET, HEAD');
    plain(response, 405, 'method not allowed');
    return;
  }
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  } catch {
    plain(response, 400, 'malformed address');
    return;
  }
  if (path.includes('\0')) {
    plain(response, 400, 'malformed address');
    return;
  }
  const name = join(root, path.endsWith('/') ? path + 'index.html' : path);
  const type = kTypes[extname(name)] || 'application/octet-stream';
  const accepted = acceptedEncodings(request.headers['accept-encoding']);
  let file = null;
  let encoding = null;
  for (const [coding, suffix] of kEncodings) {
    if (!accepted.has(coding)) continue;
    file = await openInside(root, name + suffix);
    if (file) {
      encoding = coding;
      break;
    }
  }
  file = file || await openInside(root, name);
  if (!file) {
    plain(response, 404, 'not found');
    return;
  }
  try {
    const {handle, stats} = file;
    const tag = `"${stats.size.toString(36)}-${Math.trunc(stats.mtimeMs).toString(36)}${encoding ? '-' + encoding : ''}"`;
    const headers = {
      'Content-Type': type,
      'Cache-Control': 'no-cache',
      'ETag': tag,
      'Vary': 'Accept-Encoding',
      'X-Content-Type-Options': 'nosniff',
      'Content-Security-Policy': kContentSecurityPolicy,
      'Referrer-Policy': 'no-referrer',
    };
    if (encoding) headers['Content-Encoding'] = encoding;
    if (request.headers['if-none-match'] === tag) {
      response.writeHead(304, headers).end();
      return;
    }
    headers['Content-Length'] = stats.size;
    const body = request.method === 'HEAD' ? null : await handle.readFile();
    response.writeHead(200, headers);
    response.end(body);
  } finally {
    await file.handle.close();
  }
}

// Starts the server; resolves to {server, url} once it listens.
export async function serveSite(folder, port = 0) {
  const root = await realpath(folder);
  const hosts = new Set();
  const server = createServer((request, response) => {
    answer(root, hosts, request, response).catch((failure) => {
      // Whatever went wrong stays with this request.
      if (!response.headersSent) {
        plain(response, 500, 'the server could not read the file');
      } else {
        response.destroy(failure);
      }
    });
  });
  // A request that is not HTTP at all is answered 400 by node and closed.
  server.on('clientError', (_failure, socket) => {
    if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n');
  });
  await new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', fail);
      done();
    });
  });
  const actual = server.address().port;
  for (const name of ['127.0.0.1', 'localhost', '[::1]']) {
    hosts.add(`${name}:${actual}`);
    if (actual === 80) hosts.add(name);
  }
  return {server, url: `http://127.0.0.1:${actual}/`};
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [folder = 'build-web/site', port = '8037'] = process.argv.slice(2);
  try {
    const {url} = await serveSite(folder, Number(port));
    console.log(`Veltrane is served at ${url} (Ctrl-C stops the server)`);
  } catch (failure) {
    if (failure.code === 'EADDRINUSE') {
      console.error(`Port ${port} is in use already; pick another, e.g. make web-run WEB_PORT=8038`);
    } else if (failure.code === 'ENOENT') {
      console.error(`No site in ${folder}: make web builds it`);
    } else if (failure.code === 'EACCES') {
      console.error(`Port ${port} may not be used by this user; pick another, e.g. WEB_PORT=8038`);
    } else {
      console.error(`Cannot serve ${folder} on port ${port}: ${failure.message}`);
    }
    process.exit(1);
  }
}
