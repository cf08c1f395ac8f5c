'use strict';
// The protocol module: for now, the declaration of privileged schemes.

module.exports = process._linkedBinding(names.protocolModule);
