'use strict';
// Page traffic, the main process's side: the page object's events for what
// its preload sends (messages, requests, synchronous messages, ports) and
// what the main process sends to the page's frame. Prints what it hears,
// then quits.
const path = require('path');
const { pathToFileURL } = require('url');
const { app, PageWindow, MessageChannel } = require('brivanel');

app.whenReady().then(() => {
  const win = new PageWindow({
    show: false,
    webPreferences: { preload: path.join(__dirname, 'preload.js') },
  });
  const page = win.contentPage;

  // A request: answered once, through the event's reply channel. What a
  // listener throws (or its promise rejects with) rejects the preload's
  // promise with an Error of that kind and message.
  page.on('page-invoke', (event, internal, channel, args) => {
    if (internal) return;  // the runtime's own traffic
    if (channel === 'add') event._replyChannel.sendReply(args[0] + args[1]);
    if (channel === 'find') throw new RangeError(`no record ${args[0]}`);
  });
  // A synchronous message: the preload waits for the answer.
  page.on('page-message-sync', (event, internal, channel) => {
    if (channel === 'settings') event._replyChannel.sendReply({ theme: 'dark' });
  });
  // One-way messages, with the frame that sent them.
  page.on('page-message', (event, internal, channel, args) => {
    console.log(args.length ? `${channel}: ${args.join(' ')}` : channel);
    if (channel === 'hello') {
      console.log(`from frame ${event.frameId} of renderer ${event.processId}` +
        ` (the main frame: ${event.frame === page.mainFrame}, this page: ${event.sender === page})`);
    }
    if (channel === 'done') win.close();
  });
  // Ports the preload transferred: the event's ports (its last argument).
  page.on('page-ports', (event, internal, channel, message) => {
    const [port] = event.ports;
    port.on('message', ({ data }) => console.log(`over the preload's port: ${data}`));
    port.start();
    port.postMessage(`${message} back`);
  });

  page.on('did-finish-load', () => {
    // To the page's frame: its preload hears 'greeting', and gets a port.
    page.mainFrame._send(false, 'greeting', ['hello from main']);
    const { port1, port2 } = new MessageChannel();
    port1.on('message', ({ data }) => console.log(`over the main process's port: ${data}`));
    port1.start();
    page.mainFrame._postMessage('port', 'take this', [port2]);
  });
  page.navigate(pathToFileURL(path.join(__dirname, 'index.html')).href, {});
});

app.on('window-all-closed', () => app.quit());
