'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { runScenario } = require('./page_ipc_scenario');
const T = require(path.join(process.cwd(), 'build/fixed_texts.json'));
test('probe', async () => {
  const { result, stderr } = await runScenario(`
    const test = __brivanelTestIpc; const f = test.webFrame; const out = {};
    const tryIt = (k, fn) => { try { out[k] = fn(); } catch (e) { out[k] = 'throws: ' + e.message; } };
    tryIt('type', () => typeof f + ' ' + Object.keys(Object.getPrototypeOf(f)).length);
    tryIt('id', () => f.routingId);
    
    tryIt('lvl0', () => f.getZoomLevel()); tryIt('set', () => f.setZoomLevel(2)); tryIt('lvl2', () => f.getZoomLevel()); tryIt('fac', () => f.getZoomFactor());
    
    tryIt('nan', () => f.setZoomLevel(NaN));
    tryIt('inf', () => f.setZoomFactor(Infinity));
    tryIt('f0', () => f.setZoomFactor(0));
    tryIt('pref', () => [f.getWebPreference('isWebView'), f.getWebPreference('nodeIntegration'), f.getWebPreference('x')]);
    tryIt('spell', () => [f.isWordMisspelled('qwxz'), f.getWordSuggestions('qwxz')]);
    tryIt('css', () => { const k = f.insertCSS('body { color: rgb(1, 2, 3); }'); const c = getComputedStyle(document.body).color; f.removeInsertedCSS(k); return [k, c, getComputedStyle(document.body).color]; });
    tryIt('text', () => { const i = document.createElement('input'); i.value = 'abcd'; document.body.append(i); i.focus(); i.setSelectionRange(1, 3); f.insertText('XY'); return [i.value, i.selectionStart]; });
    tryIt('eval', () => f.isEvalAllowed());
    tryIt('top', () => [f.top === f.top, f.top.routingId, f.parent, f.firstChild && f.firstChild.routingId]);
    tryIt('sel', () => [f.findFrameBySelector('iframe') && f.findFrameBySelector('iframe').routingId, f.findFrameBySelector('body'), f.findFrameBySelector('[[')]);
    tryIt('usage', () => f.getResourceUsage());
    tryIt('clear', () => f.clearCache());
    tryIt('win', () => [f.getRoutingIdOfWindow(window), f.getRoutingIdOfWindow({})]);
    test.ipc.send(false, 'out', JSON.stringify(out));
  `, `
    const ready = [];
    object().on(T.kPageReadyToShowEvent, () => ready.push(1));
    const got = new Promise((resolve) => object().on(T.kPageMessageEvent, (e, i, c, v) => resolve(v)));
    load();
    const v = await got;
    await new Promise((r) => setTimeout(r, 300));
    return [v, ready.length];
  `, { subframeScript: '1', timeoutMs: 15000 });
  console.log(result, stderr.slice(-2000));
});
