'use strict';
// The sample application: says which runtime it runs on and quits.
console.log(`Hello from Brivanel ${process.versions.brivanel} on Node.js ${process.versions.node}`);
// Until the application object can quit, the process ends itself.
process.exit(0);
