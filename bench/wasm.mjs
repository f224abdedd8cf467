// The npm package in Node beside the native library, in one run on one
// machine: the library's benchmark (hexloom_library_bench) writes its dumps
// and its figures, then each dump is decoded here, in memory, by each
// module in one call and in 1 MiB pieces, and by a decoder in plain
// JavaScript (a char-code loop of the same rules, checked to give the same
// bytes).  The page's case, a dropped dump in headless Chromium, with
// --page.
//   node bench/wasm.mjs LIBRARY_BENCH [MB] [ROUNDS] [--page]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { createHexloom } from '../npm/core.mjs';

const args = process.argv.slice(2).filter((a) => a !== '--page');
const page = process.argv.includes('--page');
const [libraryBench, mb = '100', rounds = '5'] = args;
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'hexloom-wasm-bench-'));
process.on('exit', () => fs.rmSync(folder, { recursive: true, force: true }));

const native = execFileSync(libraryBench, [mb, rounds, folder], { encoding: 'utf8' });
// The native sets' rows: "| input | GB/s (x memcpy) | ..." after "Each set, one call".
const perSet = native.slice(native.indexOf('Each set, one call'));
const header = perSet.split('\n').find((l) => l.startsWith('| input')).split('|').map((c) => c.trim()).slice(2, -1);
const nativeBest = {};
for (const line of perSet.split('\n').filter((l) => /^\| (canonical|ragged|messy)/.test(l))) {
  const cells = line.split('|').map((c) => c.trim()).slice(1, -1);
  const rates = cells.slice(1).map((c) => parseFloat(c));
  const best = Math.max(...rates);
  nativeBest[cells[0]] = { set: header[rates.indexOf(best)], gbs: best };
}

const load = (file) => createHexloom(new WebAssembly.Module(fs.readFileSync(new URL(`../npm/${file}`, import.meta.url))));
const modules = { simd128: load('hexloom-simd128.wasm'), plain: load('hexloom.wasm') };

function best(run) {
  let fastest = Infinity;
  for (let i = 0; i < Number(rounds); ++i) {
    const start = performance.now();
    run();
    fastest = Math.min(fastest, performance.now() - start);
  }
  return fastest;
}

// The rules of a data line, a character at a time (the scanner's), after
// the header and the two lines thrown away; CRs dropped first, the text
// cut at its first Ctrl-Z.
function jsDecode(text) {
  const z = text.indexOf(26);
  let t = z < 0 ? text : text.subarray(0, z);
  if (t.indexOf(13) >= 0) {
    const kept = new Uint8Array(t.length);
    let k = 0;
    for (let j = 0; j < t.length; ++j) if (t[j] !== 13) kept[k++] = t[j];
    t = kept.subarray(0, k);
  }
  const n = t.length;
  const out = new Uint8Array((n >> 1) + 1);
  const hex = (c) => (c >= 48 && c <= 57 ? c - 48 : c >= 65 && c <= 70 ? c - 55 : c >= 97 && c <= 102 ? c - 87 : -1);
  const space = (c) => c === 32 || (c >= 9 && c <= 13);
  let i = 0;
  let o = 0;
  const literal = [70, 105, 108, 101, 110, 97, 109, 101, 58];
  let matched = 0;
  while (matched < 9 && i < n && t[i] === literal[matched]) { ++i; ++matched; }
  if (matched === 9) {
    while (i < n && space(t[i])) ++i;
    while (i < n && !space(t[i])) ++i;
    while (i < n && space(t[i])) ++i;
  }
  for (let skip = 0; skip < 2; ++skip) {
    while (i < n && t[i] !== 10) ++i;
    ++i;
  }
  while (i < n) {
    let k = 0;
    for (;;) {
      let c = t[i];
      if (k === 16) break;
      while (i < n && c !== 10 && space(c)) c = t[++i];
      if (i >= n || c === 10) break;
      let negative = false;
      if (c === 43 || c === 45) {
        negative = c === 45;
        c = t[++i];
        if (i >= n || c === 10) break;
      }
      let v = hex(c);
      if (v < 0) break;
      c = t[++i];
      if (v === 0 && (c === 120 || c === 88)) c = t[++i];
      let over = false;
      for (let d = hex(c); i < n && d >= 0; d = hex(c)) {
        c = t[++i];
        v = v * 16 + d;
        if (v > 0xffffffff) {
          over = true;
          break;
        }
      }
      out[o++] = over ? (negative ? 0 : 0xff) : negative ? -v & 255 : v & 255;
      ++k;
    }
    while (i < n && t[i] !== 10) ++i;
    ++i;
  }
  return out.subarray(0, o);
}

const inputs = ['canonical LF', 'canonical CR LF', 'ragged', 'messy'];
// Warmed up on every input first: V8 runs a module's functions first in its
// baseline compiler, and optimizes them only once they have run a while.
for (const input of inputs) {
  const text = new Uint8Array(fs.readFileSync(path.join(folder, `${input}.dump`)));
  for (const hl of Object.values(modules)) for (let i = 0; i < 3; ++i) hl.decode(text);
}

const rows = [];
const same = (a, b) => a.length === b.length && Buffer.compare(Buffer.from(a.buffer, a.byteOffset, a.length),
  Buffer.from(b.buffer, b.byteOffset, b.length)) === 0;
for (const input of inputs) {
  const text = new Uint8Array(fs.readFileSync(path.join(folder, `${input}.dump`)));
  const reference = modules.simd128.decode(text).data;
  const times = {};
  for (const [kind, hl] of Object.entries(modules)) {
    if (!same(hl.decode(text).data, reference)) throw new Error(`${kind} gives other bytes on ${input}`);
    times[kind] = best(() => hl.decode(text));
  }
  times.pieces = best(() => {
    const decoder = new modules.simd128.Decoder();
    for (let at = 0; at < text.length; at += 1 << 20) decoder.feed(text.subarray(at, at + (1 << 20)));
    decoder.finish();
  });
  if (!same(jsDecode(text), reference)) throw new Error(`the JavaScript decoder gives other bytes on ${input}`);
  times.js = best(() => jsDecode(text));
  rows.push({ input, ...times, native: nativeBest[input] });
}

const ms = (x) => x.toFixed(1);
console.log(`Node ${process.version}, ${mb} MB in memory, best of ${rounds}; times in ms\n`);
console.log('| input | native best set | native | SIMD128 module | /native | 1 MiB pieces | /one call | plain module | JavaScript loop | /SIMD128 |');
console.log('|---|---|---:|---:|---:|---:|---:|---:|---:|---:|');
for (const r of rows) {
  const nativeMs = (Number(mb) * 1e6) / (r.native.gbs * 1e9) * 1e3;
  console.log(`| ${r.input} | ${r.native.set} | ${ms(nativeMs)} | ${ms(r.simd128)} | ${(r.simd128 / nativeMs).toFixed(2)} | `
    + `${ms(r.pieces)} | ${(r.pieces / r.simd128).toFixed(2)} | ${ms(r.plain)} | ${ms(r.js)} | ${(r.js / r.simd128).toFixed(1)} |`);
}

if (page) await pageBench();

// A dropped dump in the page, in headless Chromium: how long it takes, and
// the longest the page went without running a timer (its frames).
async function pageBench() {
  const { default: puppeteer } = await import(new URL('../web/test/node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js', import.meta.url));
  const args = ['--disable-gpu', '--no-first-run'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', headless: true, args,
    userDataDir: path.join(folder, 'profile'), protocolTimeout: 600000 });
  try {
    const tab = await browser.newPage();
    await tab.goto(`file://${path.resolve(new URL('../build-wasm/page/index.html', import.meta.url).pathname)}`);
    await tab.waitForSelector('body[data-ready]');
    const input = await tab.$('#dump-file');
    for (const name of ['canonical LF', 'ragged', 'messy']) {
      const file = path.join(folder, `${name}.dump`);
      await tab.evaluate(() => {
        window.gaps = { longest: 0, last: performance.now() };
        window.probe = setInterval(() => {
          const now = performance.now();
          window.gaps.longest = Math.max(window.gaps.longest, now - window.gaps.last);
          window.gaps.last = now;
        }, 5);
        document.getElementById('report').textContent = '';
        window.started = performance.now();
      });
      await input.uploadFile(file);
      await tab.waitForFunction((n) => document.getElementById('report').textContent.startsWith(`${n}.dump:`),
        { timeout: 600000 }, name);
      const [took, longest] = await tab.evaluate(() => {
        clearInterval(window.probe);
        return [performance.now() - window.started, window.gaps.longest];
      });
      console.log(`page, ${name}: ${ms(took)} ms to decode and check the dropped file; longest pause of the page ${ms(longest)} ms`);
    }
  } finally {
    await browser.close();
  }
}
