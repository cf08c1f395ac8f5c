'use strict';
// The process's one push-notifications object (an event emitter that this
// platform never makes emit).

module.exports = process._linkedBinding(names.pushNotificationsModule)[names.pushNotificationsExportKey];
