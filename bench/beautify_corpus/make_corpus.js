// Minifies one file of each package installed beside it with terser's defaults (compressed,
// names mangled, as a module: the way these packages reach a web page) into OUT_DIR, one
// bundle a package, and prints each bundle's name and size.
// usage: node make_corpus.js MODULES_DIR OUT_DIR
'use strict';
const fs = require('fs');
const path = require('path');

// package, the file of it that is minified: modern code of different authors and tools
// (classes with private fields, async/await, optional chaining, regular expressions,
// template literals, import/export).
const kEntries = [
  ['pdfjs-dist', 'build/pdf.worker.mjs'],
  ['three', 'build/three.core.js'],
  ['vue', 'dist/vue.esm-browser.js'],
  ['chart.js', 'dist/chart.js'],
  ['axios', 'dist/esm/axios.js'],
  ['acorn', 'dist/acorn.mjs'],
  ['marked', 'lib/marked.esm.js'],
  ['lru-cache', 'dist/esm/index.js'],
];

const [modules, out] = process.argv.slice(2);
const { minify } = require(path.join(modules, 'terser'));

(async () => {
  fs.mkdirSync(out, { recursive: true });
  for (const [name, file] of kEntries) {
    const version = JSON.parse(fs.readFileSync(path.join(modules, name, 'package.json'), 'utf8')).version;
    const code = fs.readFileSync(path.join(modules, name, file), 'utf8');
    const result = await minify(code, { module: true, ecma: 2020 });
    const target = path.join(out, `${name.replace(/[^a-z0-9]+/gi, '-')}-${version}.min.js`);
    fs.writeFileSync(target, result.code);
    console.log(`${path.basename(target)} ${Buffer.byteLength(result.code)}`);
  }
})().catch((e) => {
  console.error(`make_corpus: ${e.message}`);
  process.exit(1);
});
