'use strict';
// The script round trip of bench/safe_storage: encryptString and
// decryptString of a 1 MiB ASCII string, medians of RUNS rounds in µs, and
// the share of it that is converting the string and the buffer (the same
// round with no encryption: the string to UTF-8 bytes and back).
const { app, safeStorage } = require('brivanel');

const runs = Number(process.env.RUNS || 200);
const text = 'p'.repeat(1 << 20);
const median = (list) => list.sort((a, b) => a - b)[list.length >> 1];
const time = (fn) => {
  const list = [];
  for (let i = 0; i < runs; ++i) {
    const t = process.hrtime.bigint();
    fn();
    list.push(Number(process.hrtime.bigint() - t) / 1e3);
  }
  return Math.round(median(list) * 10) / 10;
};

app.whenReady().then(() => {
  const roundTripUs = time(() => {
    if (safeStorage.decryptString(safeStorage.encryptString(text)) !== text) throw new Error('mismatch');
  });
  const conversionUs = time(() => {
    if (Buffer.from(text).toString() !== text) throw new Error('mismatch');
  });
  console.log(JSON.stringify({ roundTripUs, conversionUs }));
  app.quit();
});
