'use strict';
// Runs a run-as-Node process's script file, once the built-in layer is set
// up, as Node.js's own main for a script does: process.argv[1] becomes the
// absolute path of what was given (unless it reads as an option), and the
// script starts through Module.runMain, which Node.js keeps patchable from
// --require preloads (or straight through the entry point when the default
// type is module).
//
// Parameters: process, require (Node.js's internal require).

const path = require('path');
const { getOptionValue } = require('internal/options');

let mainEntry;
if (process.argv[1] && !process.argv[1].startsWith('-')) {
  try {
    mainEntry = path.resolve(process.argv[1]);
    process.argv[1] = mainEntry;
  } catch {
    // As Node.js: the argument stays as given.
  }
}

// Regular expression statics left by the start-up are not the script's.
/^/.exec('');
if (getOptionValue('--experimental-default-type') === 'module') {
  require('internal/modules/run_main').executeUserEntryPoint(mainEntry);
} else {
  require('internal/modules/cjs/loader').Module.runMain(mainEntry);
}
