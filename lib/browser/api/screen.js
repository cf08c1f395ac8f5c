'use strict';
// The screen module: its creator function, one new event-emitting screen
// object per call once the application is ready.

module.exports = process._linkedBinding(names.screenModule);
