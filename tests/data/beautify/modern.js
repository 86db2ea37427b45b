import { readFile } from 'node:fs/promises';
import * as path from 'node:path';

export class Store extends EventTarget {
  #items = new Map();
  static #count = 0;

  constructor({ name = 'store', limit = 10, ...rest } = {}) {
    super();
    this.name = name;
    this.limit = limit ?? 10;
    this.options = { ...rest, created: Date.now() };
  }

  get size() { return this.#items.size; }

  async load(file) {
    const text = await readFile(path.join(__dirname, file), 'utf8');
    for (const [key, value] of Object.entries(JSON.parse(text))) {
      this.#items.set(key, value?.data?.[0] ?? null);
    }
    return this;
  }

  *keys() { yield* this.#items.keys(); }

  describe() {
    return `${this.name}: ${this.size} item${this.size === 1 ? '' : 's'} (${[...this.keys()].map(k => `"${k}"`).join(', ')})`;
  }
}

const square = x => x ** 2;
const total = [1, 2, 3].map(square).filter(Boolean).reduce((a, b) => a + b, 0);
let counter = 0
counter += total
const pattern = /^[a-z]+\/(\d+)$/i, ratio = total / counter / 2;
label: for (let i = 0; i < 3; i++) {
  if (i % 2) continue label;
  else counter--;
}
export default async function main(argv = process.argv.slice(2)) {
  try {
    const store = await new Store({ name: 'demo' }).load(argv[0]);
    console.log(store.describe());
  } catch (err) {
    console.error(err?.message);
  } finally {
    counter = 0;
  }
}
