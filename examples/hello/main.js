'use strict';
// The sample application: says hello and quits.
console.log(`Hello from Brivanel, Node.js ${process.versions.node}`);
