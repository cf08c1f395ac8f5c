'use strict';
// The protocol module: the declaration of privileged schemes and the list
// of standard schemes (usable before ready), and the default session's
// handler methods, which need the app to be ready.

const binding = process._linkedBinding(names.protocolModule);

const protocol = {
  [names.registerSchemesAsPrivilegedFunction]: binding[names.registerSchemesAsPrivilegedFunction],
  [names.getStandardSchemesFunction]: binding[names.getStandardSchemesFunction],
};
for (const member of binding[names.protocolMemberNamesFunction]()) {
  protocol[member] = function (...args) {
    const target = binding[names.defaultProtocolFunction]();
    return target[member](...args);
  };
}

module.exports = protocol;
