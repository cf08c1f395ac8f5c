'use strict';
// Node.js's child_process.fork starts process.execPath with an IPC channel
// and expects a Node.js interpreter at the other end. This executable is
// one only in run-as-Node mode, so a child of it that gets a channel (a
// fork, or a spawn with fork's 'ipc' stdio) is started in that mode: the
// mode's variable is added to that child's environment alone, never to
// this process's or the caller's options. A forked child is itself a
// run-as-Node process with this in place, so its own forks work too.
//
// Runs once per Node.js context, from the preload or, in run-as-Node mode,
// right after the environment is created. Parameter: process.

(() => {
  const { Process } = process.binding('process_wrap');
  const originalSpawn = Process.prototype.spawn;
  // What Node.js's ChildProcess adds to the child's environment when it
  // opens the channel.
  const channelPair = 'NODE_CHANNEL_FD=';
  const runAsNodePair = `${names.runAsNodeVariable}=`;

  const isPairOf = (prefix) => (pair) => typeof pair === 'string' && pair.startsWith(prefix);

  Process.prototype.spawn = function spawn(options) {
    if (options !== null && typeof options === 'object' && options.file === process.execPath &&
        Array.isArray(options.envPairs) && options.envPairs.some(isPairOf(channelPair))) {
      const envPairs = options.envPairs.filter((pair) => !isPairOf(runAsNodePair)(pair));
      envPairs.push(`${runAsNodePair}1`);
      options = { ...options, envPairs };
    }
    return Reflect.apply(originalSpawn, this, [options]);
  };
})();
