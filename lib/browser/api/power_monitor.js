'use strict';
// The power-events module: its creator function (one new event-emitting
// object per call) and the idle, thermal and battery queries.

module.exports = process._linkedBinding(names.powerMonitorModule);
