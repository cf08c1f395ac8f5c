'use strict';
// The frame class, with the frame module's two lookups by process and
// routing id as its static functions.

const binding = process._linkedBinding(names.pageFrameModule);
const Frame = binding[names.pageFrameClassName];

for (const [key, value] of Object.entries(binding)) {
  if (key !== names.pageFrameClassName) Frame[key] = value;
}

module.exports = Frame;
