// The peer of `lanzhou-cli json tree`: JSON.parse, then a walk printing the same tree (the
// root "JSON", then one node per line indented two blanks a level; members by name,
// elements as "数组:" and the index), in for-in order.
// usage: node tree.js FILE
'use strict';
const fs = require('fs');
const value = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
let lines = ['JSON'];
let length = 0;
function emit(line) {
  lines.push(line);
  length += line.length;
  if (length > 1 << 20) {
    fs.writeSync(1, lines.join('\n') + '\n');
    lines = [];
    length = 0;
  }
}
function walk(v, indent) {
  if (v === null || typeof v !== 'object')
    return;
  if (Array.isArray(v)) {
    for (let i = 0; i < v.length; i++) {
      emit(indent + '数组:' + i);
      walk(v[i], indent + '  ');
    }
  } else {
    for (const k in v) {
      emit(indent + k);
      walk(v[k], indent + '  ');
    }
  }
}
walk(value, '  ');
if (lines.length)
  fs.writeSync(1, lines.join('\n') + '\n');
