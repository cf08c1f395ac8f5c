'use strict';
// The session module: the class (which script cannot construct), the
// partition and path lookups, and the default session.

const binding = process._linkedBinding(names.sessionModule);

const session = {
  [names.sessionTypeName]: binding[names.sessionTypeName],
  [names.sessionFromPartitionFunction]: binding[names.sessionFromPartitionFunction],
  [names.sessionFromPathFunction]: binding[names.sessionFromPathFunction],
};
// The default session: the empty partition text, looked up when read (so
// that reading it before ready throws as the lookup does).
Object.defineProperty(session, names.defaultSessionProperty, {
  enumerable: true,
  get() {
    return binding[names.sessionFromPartitionFunction]('');
  },
});

module.exports = session;
