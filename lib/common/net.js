'use strict';
// The net module as the application sees it, in the browser process and in
// utility processes: require('brivanel').net.
//
// net.request(options) starts a request at once and returns its object,
// an event emitter: response-started (url, response), redirect (info,
// headers), upload-progress, download-progress, data (chunk, resume: call
// it for the next chunk), complete, error (text), login (challenge,
// answer); cancel() stops it.
//
// net.resolveHost(host[, options]) resolves a host name (the browser's
// system network context, or the resolver of a utility process) to a
// promise of { endpoints: [{ address, family }] }.
//
// Module form: requireBuiltin('common/net').

const binding = process._linkedBinding(names.netModule);

const net = {};
for (const key of [names.isOnlineFunction, names.isValidHeaderNameFunction,
  names.isValidHeaderValueFunction, names.createURLLoaderFunction,
  names.fileURLToFilePathFunction, names.netResolveHostFunction]) {
  net[key] = binding[key];
}
net[names.netRequestFunction] = binding[names.createURLLoaderFunction];
Object.defineProperty(net, names.netOnlineProperty, {
  enumerable: true,
  get() { return binding[names.isOnlineFunction](); },
});

module.exports = Object.freeze(net);
