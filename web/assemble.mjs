// Writes the page's files into a folder: the page as it stands, and
// hexloom.js, the package's calls as a plain script with both modules
// inside, so that the page needs no server (a page from disk may load
// neither ES modules nor .wasm files).
//   node web/assemble.mjs OUT_DIR
import fs from 'node:fs';
import path from 'node:path';

const [out] = process.argv.slice(2);
const here = (name) => new URL(name, import.meta.url);
const npm = (name) => new URL(`../npm/${name}`, import.meta.url);
fs.mkdirSync(out, { recursive: true });
for (const name of ['index.html', 'page.css', 'page.js']) fs.copyFileSync(here(name), path.join(out, name));

const core = fs.readFileSync(npm('core.mjs'), 'utf8');
const exported = /^export \{[^}]*\};\s*$/m;
if (!exported.test(core)) throw new Error('core.mjs no longer ends with one export list');
const base64 = (name) => fs.readFileSync(npm(name)).toString('base64');
const script = `// hexloom ${JSON.parse(fs.readFileSync(npm('package.json'), 'utf8')).version}, made by web/assemble.mjs from npm/core.mjs.
'use strict';
window.hexloomReady = (() => {
${core.replace(exported, '')}
const modules = {
  'hexloom-simd128.wasm': '${base64('hexloom-simd128.wasm')}',
  'hexloom.wasm': '${base64('hexloom.wasm')}',
};
const bytes = Uint8Array.from(atob(modules[moduleFile()]), (c) => c.charCodeAt(0));
return WebAssembly.compile(bytes).then(createHexloom);
})();
`;
fs.writeFileSync(path.join(out, 'hexloom.js'), script);
console.log(`the page: ${path.resolve(out, 'index.html')}`);
