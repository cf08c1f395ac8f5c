'use strict';
// A small IPP responder over HTTP for the printer tests: enough of the
// CUPS scheduler's protocol for a client listing its destinations
// (CUPS-Get-Printers, CUPS-Get-Default, Get-Printer-Attributes), answered
// from a fixed list of printers, and for one printing to them (Print-Job,
// or Create-Job then Send-Document): each job is kept with its attributes
// (decoded) and its document. Every other operation is refused as not
// supported. Point CUPS_SERVER at 127.0.0.1:port.
const http = require('node:http');

const TAG = {
  operation: 0x01, printer: 0x04, end: 0x03,
  job: 0x02, integer: 0x21, boolean: 0x22, enum: 0x23, resolution: 0x32, rangeOfInteger: 0x33,
  text: 0x41, name: 0x42, keyword: 0x44, uri: 0x45, charset: 0x47, language: 0x48,
};
const OP = {
  printJob: 0x0002, createJob: 0x0005, sendDocument: 0x0006, getPrinterAttributes: 0x000b,
  cupsGetDefault: 0x4001, cupsGetPrinters: 0x4002,
};

// An attribute's value as a test reads it.
function decode(tag, bytes) {
  if ((tag === TAG.integer || tag === TAG.enum) && bytes.length === 4) return bytes.readInt32BE(0);
  if (tag === TAG.boolean && bytes.length === 1) return bytes[0] !== 0;
  if (tag === TAG.resolution && bytes.length === 9) return [bytes.readInt32BE(0), bytes.readInt32BE(4), bytes[8]];
  if (tag === TAG.rangeOfInteger && bytes.length === 8) return [bytes.readInt32BE(0), bytes.readInt32BE(4)];
  return bytes.toString('utf8');
}

// Parses a request's header and attributes (raw, and decoded as `values`),
// and the document data after them.
function parseRequest(body) {
  const request = { version: body.readUInt16BE(0), op: body.readUInt16BE(2), id: body.readUInt32BE(4),
    attributes: {}, values: {}, data: Buffer.alloc(0) };
  let at = 8;
  let name = '';
  while (at < body.length) {
    const tag = body[at++];
    if (tag === TAG.end) {
      request.data = body.subarray(at);
      break;
    }
    if (tag < 0x10) continue;
    const nameLength = body.readUInt16BE(at);
    at += 2;
    if (nameLength) name = body.toString('utf8', at, at + nameLength);
    at += nameLength;
    const valueLength = body.readUInt16BE(at);
    at += 2;
    (request.attributes[name] ??= []).push(body.subarray(at, at + valueLength));
    (request.values[name] ??= []).push(decode(tag, body.subarray(at, at + valueLength)));
    at += valueLength;
  }
  return request;
}

function attribute(tag, name, values) {
  const parts = [];
  (tag === TAG.resolution ? [values] : [].concat(values)).forEach((value, i) => {
    let bytes;
    if (tag === TAG.integer || tag === TAG.enum) {
      bytes = Buffer.alloc(4);
      bytes.writeInt32BE(value);
    } else if (tag === TAG.boolean) {
      bytes = Buffer.from([value ? 1 : 0]);
    } else if (tag === TAG.resolution) {
      // [x, y, units]: 3 dots per inch.
      bytes = Buffer.alloc(9);
      bytes.writeInt32BE(value[0], 0);
      bytes.writeInt32BE(value[1], 4);
      bytes[8] = value[2] ?? 3;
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

// A single-valued attribute as its value, a multi-valued one as a list.
const flatten = (values) => Object.fromEntries(Object.entries(values).map(([k, v]) => [k, v.length === 1 ? v[0] : v]));

// Starts the responder; resolves { port, operations, jobs, close() }. A job:
// { id, printer, attributes (operation and job attributes, decoded), document }.
function startIppServer({ printers, defaultName }) {
  const operations = [];
  const jobs = [];
  const printerOf = (request) => request.attributes['printer-uri']?.[0]?.toString().split('/').pop();
  const jobGroup = (job) => Buffer.concat([Buffer.from([TAG.job]), attribute(TAG.integer, 'job-id', job.id),
    attribute(TAG.uri, 'job-uri', `ipp://localhost/jobs/${job.id}`), attribute(TAG.enum, 'job-state', 3)]);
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
      } else if (request.op === OP.printJob || request.op === OP.createJob) {
        const printer = printers.find((p) => p.name === printerOf(request));
        if (!printer) {
          answer = response(request, 0x0406, []);
        } else {
          const job = { id: jobs.length + 1, printer: printer.name, attributes: flatten(request.values),
            document: request.op === OP.printJob ? request.data : Buffer.alloc(0) };
          jobs.push(job);
          answer = response(request, 0, [jobGroup(job)]);
        }
      } else if (request.op === OP.sendDocument) {
        const id = request.values['job-id']?.[0];
        const job = jobs.find((j) => j.id === id);
        if (!job) {
          answer = response(request, 0x0406, []);
        } else {
          job.document = Buffer.concat([job.document, request.data]);
          Object.assign(job.attributes, flatten(request.values));
          answer = response(request, 0, [jobGroup(job)]);
        }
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
      jobs,
      close: () => new Promise((done) => server.close(done)),
    }));
  });
}

module.exports = { startIppServer, TAG };
