// Reads `diff OURS PEER` (the normal format) on standard input and sorts each hunk into the
// documented differences between our beautifier and js-beautify; prints one line of counts,
// the differing lines of each kind, and the hunks that fit none of them (which should be
// none) on standard error.
// usage: diff ours peer | node compare.js
'use strict';
const input = require('fs').readFileSync(0, 'utf8');
const squeeze = (lines) => lines.join('').replace(/\s+/g, '');

// Each kind: whether a hunk (our lines, the peer's lines) is of it.
const kinds = {
  // A sign where a statement or a loop's clause starts is unary: it stays next to its operand
  // (`-1 !== i`) and a statement starts its own line; js-beautify writes `; - 1` or `) - 1`,
  // joined to the line before.
  'unary sign': (ours, peer) =>
    squeeze(ours) === squeeze(peer) && /[;)]\s[-+]\s/.test(peer.join('\n')) && /(^\s*|[;)] )[-+][\w(.]/m.test(ours.join('\n')),
  // A function after an operator spelled as a word (`void function`, `await function`) is its
  // operand and stays on the word's line; js-beautify breaks the line after the word.
  'function operand': (ours, peer) =>
    squeeze(ours) === squeeze(peer) && peer.some((l) => /\b(void|await|typeof|delete)$/.test(l)),
  // A template literal with `\${` inside a substitution stays as it stands; js-beautify ends
  // the substitution there and lays the rest out as code, which changes the string.
  'template kept': (ours, peer) => ours.some((l) => /`[^`]*\\\\\$\{/.test(l)) && peer.some((l) => /^\s*\$ \{$/.test(l)),
};

const counts = Object.fromEntries(Object.keys(kinds).map((k) => [k, 0]));
let other = 0;
const hunks = input.split(/^(?=\d+(?:,\d+)?[acd]\d+(?:,\d+)?$)/m).filter((h) => h.trim());
for (const hunk of hunks) {
  const lines = hunk.split('\n');
  const ours = lines.filter((l) => l.startsWith('< ')).map((l) => l.slice(2));
  const peer = lines.filter((l) => l.startsWith('> ')).map((l) => l.slice(2));
  const kind = Object.keys(kinds).find((k) => kinds[k](ours, peer));
  if (kind) counts[kind] += ours.length + peer.length;
  else {
    other += ours.length + peer.length;
    process.stderr.write(hunk);
  }
}
console.log(`${Object.entries(counts).map(([k, n]) => `${k} ${n}`).join(', ')}, other ${other}`);
