'use strict';
// The sample application: says which runtime it runs on once it is ready,
// shows its own page (index.html beside this file) in a page window for
// three seconds and quits when its windows have closed. The page's title
// becomes the window's. With DISPLAY set the window shows on X; without, it
// is headless.
const path = require('path');
const { pathToFileURL } = require('url');
const { app, PageWindow } = require('brivanel');

app.whenReady().then(() => {
  console.log(`Hello from Brivanel ${process.versions.brivanel} on Node.js ${process.versions.node}`);
  console.log(`${app.getName()} ${app.getVersion()} keeps its data in ${app.getPath('userData')}`);
  const win = new PageWindow({ width: 480, height: 320, backgroundColor: '#3366cc' });
  const page = win.contentPage;
  page.on('did-finish-load', () => console.log(`the page has loaded; the window's title is "${win.getTitle()}"`));
  page.navigate(pathToFileURL(path.join(__dirname, 'index.html')).href, {});
  win.on('closed', () => console.log('the window has closed'));
  setTimeout(() => win.close(), 3000);
});

// Nothing keeps the application once its last window is gone.
app.on('window-all-closed', () => app.quit());
app.on('quit', (event, exitCode) => console.log(`quit with exit code ${exitCode}`));
