'use strict';
// The notification class: the native constructor, whose objects are event
// emitters, with the support test as a static method.

const binding = process._linkedBinding(names.notificationModule);
const Notification = binding[names.notificationExportKey];
Notification[names.notificationIsSupportedExport] = binding[names.notificationIsSupportedExport];
module.exports = Notification;
