'use strict';
// Image files written from first principles for the image tests: PNG
// (straight RGBA, zlib from Node.js) and Windows icon files whose entries
// are PNGs or device-independent bitmaps (32-bit with alpha, 24-bit with
// an AND mask).
const zlib = require('node:zlib');

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes) => {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};

const chunk = (type, data) => {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
};

// A PNG of `width` x `height` straight RGBA pixels (`pixel(x, y)` -> [r, g, b, a]).
function png(width, height, pixel) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      rows.set(pixel(x, y), y * (width * 4 + 1) + 1 + x * 4);
    }
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// A device-independent bitmap entry of a square icon: 32 bits with alpha,
// or 24 bits whose shape is the AND mask (`transparent(x, y)`).
function dib(side, bits, pixel, transparent = () => false) {
  const header = Buffer.alloc(40);
  header.writeUInt32LE(40, 0);
  header.writeInt32LE(side, 4);
  header.writeInt32LE(side * 2, 8);
  header.writeUInt16LE(1, 12);
  header.writeUInt16LE(bits, 14);
  const colourRow = Math.ceil((side * bits) / 32) * 4;
  const maskRow = Math.ceil(side / 32) * 4;
  const colours = Buffer.alloc(colourRow * side);
  const mask = Buffer.alloc(maskRow * side);
  for (let y = 0; y < side; y++) {
    const row = side - 1 - y; // bottom up
    for (let x = 0; x < side; x++) {
      const [r, g, b, a] = pixel(x, y);
      const at = row * colourRow + (x * bits) / 8;
      colours[at] = b;
      colours[at + 1] = g;
      colours[at + 2] = r;
      if (bits === 32) colours[at + 3] = a;
      if (transparent(x, y)) mask[row * maskRow + (x >> 3)] |= 0x80 >> (x & 7);
    }
  }
  return Buffer.concat([header, colours, mask]);
}

// An icon file of `entries`: [{ side, data }].
function ico(entries) {
  const head = Buffer.alloc(6 + 16 * entries.length);
  head.writeUInt16LE(0, 0);
  head.writeUInt16LE(1, 2);
  head.writeUInt16LE(entries.length, 4);
  let offset = head.length;
  entries.forEach(({ side, data }, i) => {
    const at = 6 + 16 * i;
    head[at] = side >= 256 ? 0 : side;
    head[at + 1] = side >= 256 ? 0 : side;
    head.writeUInt16LE(1, at + 4);
    head.writeUInt16LE(32, at + 6);
    head.writeUInt32LE(data.length, at + 8);
    head.writeUInt32LE(offset, at + 12);
    offset += data.length;
  });
  return Buffer.concat([head, ...entries.map((e) => e.data)]);
}

module.exports = { png, dib, ico, chunk };
