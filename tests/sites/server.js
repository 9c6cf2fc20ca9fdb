#!/usr/bin/env node
// The local test site: serves the logon pages of pages/ and the bundles build.mjs made, on
// 127.0.0.1 only, under any host name (the engine maps *.test there), and records every request
// that carries data (a body, or a query on an address that is no file) as one JSON line, then
// answers it with an empty page.
//
//   node server.js [--port N] [--bundles DIR] [--log FILE]
//
// Prints "listening PORT" once it accepts connections; ends on SIGTERM or SIGINT.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');

const here = __dirname;
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css' };

function parseArgs(argv) {
  const args = { port: 0, bundles: path.join(here, 'bundles'), log: null };
  for (let i = 0; i < argv.length; ++i) {
    const value = argv[i + 1];
    if (value === undefined) usage(`${argv[i]} needs a value`);
    if (argv[i] === '--port' && /^\d+$/.test(value) && Number(value) < 65536) args.port = Number(value);
    else if (argv[i] === '--bundles') args.bundles = path.resolve(value);
    else if (argv[i] === '--log') args.log = path.resolve(value);
    else usage(`bad argument ${argv[i]} ${value}`);
    ++i;
  }
  return args;
}

function usage(message) {
  process.stderr.write(`server: ${message}\nusage: server.js [--port N] [--bundles DIR] [--log FILE]\n`);
  process.exit(2);
}

// The file an address names: pages/NAME or the bundles folder; null for anything else (no
// way out of those two folders).
function fileOf(pathname, bundles) {
  const parts = pathname.split('/').filter(Boolean);
  if (parts.length === 1 && /^[\w.-]+\.html$/.test(parts[0])) return path.join(here, 'pages', parts[0]);
  if (parts.length === 2 && parts[0] === 'bundles' && /^[\w.-]+\.js$/.test(parts[1])) return path.join(bundles, parts[1]);
  return null;
}

function main() {
  const args = parseArgs(process.argv.slice(2));
  const record = (entry) => {
    const line = JSON.stringify(entry) + '\n';
    if (args.log) fs.appendFileSync(args.log, line);
    else process.stdout.write(line);
  };
  const server = http.createServer((req, res) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size <= 1 << 20) chunks.push(c);
    });
    req.on('end', () => {
      const url = new URL(req.url, `http://${req.headers.host || '127.0.0.1'}`);
      const file = req.method === 'GET' ? fileOf(url.pathname, args.bundles) : null;
      if (file && fs.existsSync(file)) {
        res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
        res.end(fs.readFileSync(file));
        return;
      }
      const body = Buffer.concat(chunks).toString('utf8');
      if (body || url.search) {
        record({ method: req.method, host: url.host, path: url.pathname, query: url.search,
                 contentType: req.headers['content-type'] || '', body });
      }
      res.writeHead(body || url.search ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end('');
    });
  });
  server.listen(args.port, '127.0.0.1', () => {
    process.stdout.write(`listening ${server.address().port}\n`);
  });
  const stop = () => {
    server.close(() => process.exit(0));
    server.closeAllConnections();
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

main();
