'use strict';
// Tells whether the test-hook module can be reached, then quits.
const { app } = require('brivanel');

let present;
try {
  process._linkedBinding(process.env.BRIVANEL_RELEASE_CHECK_MODULE);
  present = true;
} catch {
  present = false;
}
console.log(`test hooks: ${present ? 'present' : 'absent'}`);
app.whenReady().then(() => app.quit());
