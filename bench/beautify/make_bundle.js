// Builds a minified JavaScript bundle of about the given size (default 1.5 MiB) from the
// sources of the packages installed beside this script, each file minified with terser
// (names mangled, no other compression) and the results joined one per line.
// usage: node make_bundle.js OUT [BYTES]
'use strict';
const fs = require('fs');
const path = require('path');
const { minify } = require('terser');

const [out, targetArg] = process.argv.slice(2);
const target = Number(targetArg || 1.5 * 1024 * 1024);
const root = path.join(__dirname, 'node_modules');

function walk(dir, files) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) walk(full, files);
    else if (/\.(c|m)?js$/.test(entry.name) && !/\.min\.js$/.test(entry.name)) files.push(full);
  }
  return files;
}

(async () => {
  const parts = [];
  let size = 0;
  for (const file of walk(root, [])) {
    if (size >= target) break;
    const code = fs.readFileSync(file, 'utf8');
    let result = null;
    for (const module of [false, true]) {
      try {
        result = await minify(code, { module, compress: false, mangle: true });
        break;
      } catch (e) {
        result = null;
      }
    }
    if (!result || !result.code) continue;
    const piece = result.code;
    parts.push(piece);
    size += Buffer.byteLength(piece);
  }
  fs.writeFileSync(out, parts.join('\n'));
  console.log(`${out}: ${size} bytes from ${parts.length} files`);
})();
