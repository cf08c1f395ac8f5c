'use strict';
// Page traffic, the preload's side (sandboxed, in its own world): what it
// sends the main process and what it hears from it.
const { pageIpc } = require('brivanel');

pageIpc.on('greeting', async (event, text) => {
  pageIpc.send('hello', `the preload heard "${text}"`);
  pageIpc.send('sum', await pageIpc.invoke('add', 2, 3));
  try {
    await pageIpc.invoke('find', 7);
  } catch (error) {
    pageIpc.send('rejected', `${error.name}: ${error.message}`);
  }
  pageIpc.send('settings', JSON.stringify(pageIpc.sendSync('settings')));

  const { port1, port2 } = new MessageChannel();
  port1.onmessage = ({ data }) => {
    pageIpc.send('port', data);
    pageIpc.send('done');
  };
  pageIpc.postMessage('ports', 'ping', [port2]);
});

// A port from the main process: the message event's ports.
pageIpc.on('port', (event, message) => {
  event.ports[0].postMessage(`the preload got "${message}"`);
});
