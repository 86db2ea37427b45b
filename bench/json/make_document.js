// Writes a JSON document of about the given size: a paged list of records, one record per
// line, each with numbers, strings (some Chinese), Booleans, null, a small array and a
// nested object, and member names that need the bracket form in a path.
// usage: node make_document.js MEGABYTES OUT
'use strict';
const fs = require('fs');
const megabytes = Number(process.argv[2]);
const out = process.argv[3];
if (!(megabytes > 0) || !out) {
  console.error('usage: node make_document.js MEGABYTES OUT');
  process.exit(2);
}
const target = megabytes * 1024 * 1024;
const words = ['alpha', 'beta', 'gamma', '名字', '数据', '解析', 'delta', 'epsilon', '路径', 'omega'];
const fd = fs.openSync(out, 'w');
let size = 0;
const write = (s) => { fs.writeSync(fd, s); size += Buffer.byteLength(s); };
write('{"meta":{"source":"lanzhou bench","version":2,"x-y":[1,2]},"items":[\n');
let buffer = [];
let i = 0;
while (size + buffer.length * 110 < target) {
  const record = {
    id: i,
    name: words[i % 10] + i,
    tags: [words[i % 10], words[(i * 7) % 10], 't' + (i % 97)],
    pos: { x: (i % 1000) / 8, y: -((i * 3) % 777) / 4 },
    on: i % 3 === 0,
    score: (i % 100) / 100,
    note: null,
    refs: [i % 7, i % 13],
  };
  if (i % 50 === 0) record['x-y'] = { default: i % 2 === 0 };
  buffer.push(JSON.stringify(record));
  ++i;
  if (buffer.length === 10000) {
    write((i > 10000 ? ',\n' : '') + buffer.join(',\n'));
    buffer = [];
  }
}
if (buffer.length)
  write((i > buffer.length ? ',\n' : '') + buffer.join(',\n'));
write('\n]}\n');
fs.closeSync(fd);
