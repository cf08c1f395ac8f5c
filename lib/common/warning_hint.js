'use strict';
// Node.js prints a process warning with a hint, the first time, to run the
// program again with --trace-warnings (or --trace-deprecation). This
// runtime's command line does not pass those options to Node.js, so the
// hint names what does work here: the Node.js options variable where it
// reaches Node.js, else the `process` property that Node.js reads as it
// prints each warning. Node.js's listener is replaced by one that prints
// as it does, with that hint; what it writes goes where Node.js's would
// (standard error, or the file --redirect-warnings names).
//
// Module form: requireBuiltin('common/warning_hint').

const { onWarning: nodeOnWarning } = require('internal/process/warning');
const { getOptionValue } = require('internal/options');

const v8Util = process._linkedBinding(names.v8UtilModule);
const variableWorks = v8Util[names.getHiddenValueFunction](process, names.nodeOptionsVariableWorksKey);

let hintShown = false;
let warningFile;
let fd;

function hint(isDeprecation) {
  if (typeof variableWorks === 'function' && variableWorks()) {
    const option = isDeprecation ? names.traceDeprecationOption : names.traceWarningsOption;
    const program = require('path').basename(process.argv0 || names.nodeProgramName);
    return `${names.warningHintUse}${names.nodeOptionsVariable}=${option} ${program} ...` +
      names.warningHintEnd;
  }
  const property = isDeprecation ? names.traceDeprecationProperty : names.traceWarningsProperty;
  return `${names.warningHintSet}${property}${names.warningHintSetValue}${names.warningHintEnd}`;
}

function writeOut(message) {
  require('internal/console/global').error(message);
}

function writeToFile(message) {
  const fs = require('fs');
  if (fd === undefined) {
    try {
      fd = fs.openSync(warningFile, 'a');
    } catch {
      writeOut(message);
      return;
    }
    process.on('exit', () => {
      try {
        fs.closeSync(fd);
      } catch {
        // Closed already.
      }
    });
  }
  fs.appendFile(fd, `${message}\n`, (error) => {
    if (error) writeOut(message);
  });
}

function onWarning(warning) {
  if (!(warning instanceof Error)) return;
  const isDeprecation = warning.name === 'DeprecationWarning';
  if (isDeprecation && process.noDeprecation) return;
  const trace = process.traceProcessWarnings || (isDeprecation && process.traceDeprecation);
  let message = `(${process.release.name}:${process.pid}) `;
  if (warning.code) message += `[${warning.code}] `;
  if (trace && warning.stack) {
    message += `${warning.stack}`;
  } else {
    message += typeof warning.toString === 'function' ?
      `${warning.toString()}` : Error.prototype.toString.call(warning);
  }
  if (typeof warning.detail === 'string') message += `\n${warning.detail}`;
  if (!trace && !hintShown) {
    message += `\n${hint(isDeprecation)}`;
    hintShown = true;
  }
  warningFile ??= getOptionValue('--redirect-warnings');
  if (warningFile) {
    writeToFile(message);
    return;
  }
  writeOut(message);
}

// Node.js adds its listener only where warnings are printed at all
// (not with --no-warnings); it is replaced where it is.
if (process.listeners('warning').includes(nodeOnWarning)) {
  process.removeListener('warning', nodeOnWarning);
  process.on('warning', onWarning);
}
