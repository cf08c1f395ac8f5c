'use strict';
// 10 MB of text over the X11 clipboard, medians of RUNS runs in ms: xclip
// reading ours, us reading xclip's, and xclip reading xclip's.
const { execFileSync } = require('child_process');
const { clipboard, app } = require('brivanel');

const runs = Number(process.env.RUNS || 7);
const text = 'clipboard bench é\n'.repeat(Math.floor(10 * 1024 * 1024 / 19));
const bytes = Buffer.from(text);
const ms = (fn) => { const t = process.hrtime.bigint(); fn(); return Number(process.hrtime.bigint() - t) / 1e6; };
const median = (list) => list.sort((a, b) => a - b)[list.length >> 1];
const xout = () => execFileSync('xclip', ['-o', '-selection', 'clipboard'], { maxBuffer: 64 << 20 });
const sleep = (s) => execFileSync('sleep', [String(s)]);
function xin() {
  execFileSync('xclip', ['-i', '-selection', 'clipboard'], { input: bytes, stdio: ['pipe', 'ignore', 'ignore'] });
  sleep(0.3);
}

const result = { ourToXclip: [], xclipToUs: [], xclipToXclip: [] };
for (let i = 0; i < runs; ++i) {
  clipboard.writeText(text);
  result.ourToXclip.push(ms(() => { if (xout().length !== bytes.length) throw new Error('short read'); }));
  xin();
  result.xclipToXclip.push(ms(() => { if (xout().length !== bytes.length) throw new Error('short read'); }));
  result.xclipToUs.push(ms(() => { if (clipboard.readText() !== text) throw new Error('short read'); }));
}
const out = {};
for (const [k, v] of Object.entries(result)) out[k] = Math.round(median(v) * 10) / 10;
out.ratioOurToXclip = Math.round(out.ourToXclip / out.xclipToXclip * 100) / 100;
out.ratioXclipToUs = Math.round(out.xclipToUs / out.xclipToXclip * 100) / 100;
console.log(JSON.stringify(out));
app.quit();
