'use strict';
// The runtime's side of bench/hotkey_latency: holds Ctrl+Alt+K and prints
// "press" from its callback for each press, after a first "ready".
const { globalShortcut, app } = require('brivanel');

app.whenReady().then(() => {
  if (!globalShortcut.register('Ctrl+Alt+K', () => console.log('press'))) {
    console.log('refused');
    app.quit();
    return;
  }
  console.log('ready');
  process.stdin.on('end', () => app.quit());
  process.stdin.resume();
  // However the bench ends, this does too.
  setTimeout(() => app.quit(), 10 * 60 * 1000);
});
