'use strict';
// The runtime's fixed texts as the build wrote them (fixed_texts.json beside
// the executable), so that tests use the very constants the runtime has.
const fs = require('node:fs');
const path = require('node:path');
const { exe } = require('./harness');

module.exports = JSON.parse(fs.readFileSync(path.join(path.dirname(exe), 'fixed_texts.json'), 'utf8'));
