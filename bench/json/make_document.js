// Writes a JSON document of about the given size, of one of two shapes:
// - records (the default): a paged list of records, one record per line, each with numbers,
//   strings (some Chinese), Booleans, null, a small array and a nested object, and member
//   names that need the bracket form in a path;
// - nested: a minified map keyed by ids (names that are array indexes, which the engine lists
//   first, mixed with others), each entry nesting arrays of arrays and objects three levels
//   deep, with escaped strings and numbers written with exponents.
// usage: node make_document.js MEGABYTES OUT [records|nested]
'use strict';
const fs = require('fs');
const megabytes = Number(process.argv[2]);
const out = process.argv[3];
const shape = process.argv[4] || 'records';
if (!(megabytes > 0) || !out || !['records', 'nested'].includes(shape)) {
  console.error('usage: node make_document.js MEGABYTES OUT [records|nested]');
  process.exit(2);
}
const target = megabytes * 1024 * 1024;
const words = ['alpha', 'beta', 'gamma', '名字', '数据', '解析', 'delta', 'epsilon', '路径', 'omega'];
const fd = fs.openSync(out, 'w');
let size = 0;
const write = (s) => { fs.writeSync(fd, s); size += Buffer.byteLength(s); };
if (shape === 'nested') {
  write('{');
  let n = 0;
  while (size < target) {
    const key = n % 3 === 0 ? String(1000000 - n) : (n % 3 === 1 ? 'k-' + n : 'entry_' + n);
    const entry = {
      v: [[n % 5, n * 1e-3, { 'a"b': 'line\nbreak "' + n + '"', '2': [1.5e10, -0.0] }], [], [{}, [n]]],
      s: 'é\t' + words[n % 10] + '\u0001',
      deep: { d1: { d2: { d3: [true, false, null] } } },
    };
    // Numbers as a document may write them, which JSON.stringify would not.
    const text = JSON.stringify(entry).replace('[15000000000,0]', '[1.5E+10,-0.0]');
    write((n ? ',' : '') + JSON.stringify(key) + ':' + text);
    ++n;
  }
  write('}\n');
  fs.closeSync(fd);
  process.exit(0);
}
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
