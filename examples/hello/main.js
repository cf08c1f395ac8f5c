'use strict';
// The sample application: says which runtime it runs on once it is ready,
// and quits.
const { app } = require('brivanel');

app.whenReady().then(() => {
  console.log(`Hello from Brivanel ${process.versions.brivanel} on Node.js ${process.versions.node}`);
  console.log(`${app.getName()} ${app.getVersion()} keeps its data in ${app.getPath('userData')}`);
  app.quit();
});

app.on('quit', (event, exitCode) => console.log(`quit with exit code ${exitCode}`));
