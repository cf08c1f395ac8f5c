'use strict';
// The sample application: says which runtime it runs on once it is ready,
// opens a window for three seconds and quits when its windows have closed.
// With DISPLAY set the window shows on X; without, it is headless.
const { app, BaseWindow } = require('brivanel');

app.whenReady().then(() => {
  console.log(`Hello from Brivanel ${process.versions.brivanel} on Node.js ${process.versions.node}`);
  console.log(`${app.getName()} ${app.getVersion()} keeps its data in ${app.getPath('userData')}`);
  const win = new BaseWindow({ title: 'Hello from Brivanel', width: 480, height: 320, backgroundColor: '#3366cc' });
  win.on('closed', () => console.log('the window has closed'));
  setTimeout(() => win.close(), 3000);
});

// Nothing keeps the application once its last window is gone.
app.on('window-all-closed', () => app.quit());
app.on('quit', (event, exitCode) => console.log(`quit with exit code ${exitCode}`));
