'use strict';
// A small IPP responder over HTTP for the printer tests: enough of the
// CUPS scheduler's protocol for a client listing its destinations
// (CUPS-Get-Printers, CUPS-Get-Default, Get-Printer-Attributes), answered
// from a fixed list of printers. Every other operation is refused as not
// supported. Point CUPS_SERVER at 127.0.0.1:port.
const http = require('node:http');

const TAG = {
  operation: 0x01, printer: 0x04, end: 0x03,
  integer: 0x21, boolean: 0x22, enum: 0x23,
  text: 0x41, name: 0x42, keyword: 0x44, uri: 0x45, charset: 0x47, language: 0x48,
};
const OP = { getPrinterAttributes: 0x000b, cupsGetDefault: 0x4001, cupsGetPrinters: 0x4002 };

// Parses a request's header and operation attributes (enough to read the
// requested printer's URI).
function parseRequest(body) {
  const request = { version: body.readUInt16BE(0), op: body.readUInt16BE(2), id: body.readUInt32BE(4),
    attributes: {} };
  let at = 8;
  let name = '';
  while (at < body.length) {
    const tag = body[at++];
    if (tag === TAG.end) break;
    if (tag < 0x10) continue;
    const nameLength = body.readUInt16BE(at);
    at += 2;
    if (nameLength) name = body.toString('utf8', at, at + nameLength);
    at += nameLength;
    const valueLength = body.readUInt16BE(at);
    at += 2;
    (request.attributes[name] ??= []).push(body.subarray(at, at + valueLength));
    at += valueLength;
  }
  return request;
}

function attribute(tag, name, values) {
  const parts = [];
  [].concat(values).forEach((value, i) => {
    let bytes;
    if (tag === TAG.integer || tag === TAG.enum) {
      bytes = Buffer.alloc(4);
      bytes.writeInt32BE(value);
    } else if (tag === TAG.boolean) {
      bytes = Buffer.from([value ? 1 : 0]);
    } else {
      bytes = Buffer.from(String(value), 'utf8');
    }
    const head = Buffer.alloc(5);
    head[0] = tag;
    const n = i === 0 ? Buffer.from(name) : Buffer.alloc(0);
    head.writeUInt16BE(n.length, 1);
    const len = Buffer.alloc(2);
    len.writeUInt16BE(bytes.length);
    parts.push(head.subarray(0, 3), n, len, bytes);
  });
  return Buffer.concat(parts);
}

// A printer: { name, attributes: [[tag, name, value(s)], ...] }; its name
// is all a client learns of one whose attributes are empty.
function printerGroup(printer) {
  return Buffer.concat([
    Buffer.from([TAG.printer]),
    attribute(TAG.name, 'printer-name', printer.name),
    ...printer.attributes.map(([tag, name, value]) => attribute(tag, name, value)),
  ]);
}

function response(request, status, groups) {
  const head = Buffer.alloc(8);
  head.writeUInt16BE(request.version, 0);
  head.writeUInt16BE(status, 2);
  head.writeUInt32BE(request.id, 4);
  return Buffer.concat([head, Buffer.from([TAG.operation]),
    attribute(TAG.charset, 'attributes-charset', 'utf-8'),
    attribute(TAG.language, 'attributes-natural-language', 'en'),
    ...groups, Buffer.from([TAG.end])]);
}

// Starts the responder; resolves { port, operations, close() }.
function startIppServer({ printers, defaultName }) {
  const operations = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      if (req.method !== 'POST' || body.length < 8) {
        res.writeHead(400).end();
        return;
      }
      const request = parseRequest(body);
      operations.push(request.op);
      let answer;
      if (request.op === OP.cupsGetPrinters) {
        answer = response(request, 0, printers.map(printerGroup));
      } else if (request.op === OP.cupsGetDefault || request.op === OP.getPrinterAttributes) {
        const uri = request.attributes['printer-uri']?.[0]?.toString();
        const wanted = uri ? uri.split('/').pop() : defaultName;
        const printer = printers.find((p) => p.name === wanted);
        answer = printer ? response(request, 0, [printerGroup(printer)])
          : response(request, 0x0406, []); // client-error-not-found
      } else {
        answer = response(request, 0x0501, []); // server-error-operation-not-supported
      }
      res.writeHead(200, { 'Content-Type': 'application/ipp', 'Content-Length': answer.length });
      res.end(answer);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      port: server.address().port,
      operations,
      close: () => new Promise((done) => server.close(done)),
    }));
  });
}

module.exports = { startIppServer, TAG };
