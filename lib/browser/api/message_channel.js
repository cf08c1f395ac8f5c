'use strict';
// A new channel: two entangled ports, port1 and port2, neither started.

const createPair = process._linkedBinding(names.messagePortModule)[names.createPairFunction];

class MessageChannel {
  constructor() {
    Object.assign(this, createPair());
  }
}

module.exports = MessageChannel;
