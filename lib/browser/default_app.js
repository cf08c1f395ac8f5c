'use strict';
// The application that runs when the resources folder holds none: it runs
// the application whose folder the command line names.

const path = require('path');

const usage = `Usage: ${path.basename(process.execPath)} <application folder>

Runs the application in that folder: its package.json names the main
script ("main"), the application's name and its version.`;

// The folder named by the first argument after the executable that is not
// a switch; null when there is none.
exports.findApplication = function findApplication(argv) {
  const target = argv.slice(1).find((argument) => !argument.startsWith('-'));
  return target === undefined ? null : path.resolve(target);
};

exports.usage = usage;
