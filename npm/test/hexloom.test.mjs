// The package against the program, with each of its two modules: every
// fixture decodes to its bytes and name, pieces of random sizes give what
// one piece gives, encode round-trips and checks whole, bad arguments are
// JavaScript's errors in the library's words.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { Readable } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import test from 'node:test';

import { createHexloom, simdProbe } from '../core.mjs';
import * as entry from '../node.mjs';

const here = (path) => new URL(path, import.meta.url);
const modules = ['hexloom-simd128.wasm', 'hexloom.wasm'].map((file) => [file,
  createHexloom(new WebAssembly.Module(fs.readFileSync(here(`../${file}`))))]);

const project = (path) => fs.readFileSync(here(`../../${path}`));
const fixtures = [
  ['tests/fixtures/canonical-crlf.dump', 'tests/fixtures/canonical-crlf.bin', 'canonical-crlf.bin'],
  ['tests/fixtures/syntax.dump', 'tests/fixtures/syntax.bin', 'syntax.bin'],
  ['examples/hello.dump', 'examples/hello.txt', 'hello.txt'],
].map(([dump, bin, name]) => ({ dump: new Uint8Array(project(dump)), bin: new Uint8Array(project(bin)), name }));

const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
const ascii = (text) => new Uint8Array(Buffer.from(text, 'latin1'));

// A simple seeded generator, so that a failure shows again.
function random(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s ^= s >>> 17;
    s ^= s << 5;
    return (s >>> 0) / 2 ** 32;
  };
}

function pieces(bytes, most, next) {
  const out = [];
  for (let at = 0; at < bytes.length;) {
    const size = 1 + Math.floor(next() * most);
    out.push(bytes.subarray(at, at + size));
    at += size;
  }
  return out;
}

const joined = (parts) => new Uint8Array(Buffer.concat(parts));

test('the entry runs the SIMD128 module where the engine has it', () => {
  assert.equal(entry.kernelSet, WebAssembly.validate(simdProbe) ? 'simd128' : 'portable');
  assert.equal(modules[0][1].kernelSet, 'simd128');
  assert.equal(modules[1][1].kernelSet, 'portable');
  assert.match(entry.version, /^\d+\.\d+\.\d+$/);
});

for (const [file, hl] of modules) {
  test(`${file}: the fixtures give the program's bytes and names`, () => {
    for (const { dump, bin, name } of fixtures) {
      for (const given of [dump, dump.buffer.slice(dump.byteOffset, dump.byteOffset + dump.length),
        latin1(dump), new Uint8Array([0, ...dump]).subarray(1)]) {
        const decoded = hl.decode(given);
        assert.deepEqual(decoded.data, bin, name);
        assert.equal(decoded.name, name);
        assert.deepEqual(decoded.nameBytes, new TextEncoder().encode(name));
        assert.equal(decoded.nameCut, false);
      }
    }
  });

  test(`${file}: texts`, () => {
    const cases = [
      ['Filename:a.bin\nx\ny\n41 42\r\n-1 0x43\n', false, [0x41, 0x42, 0xff, 0x43], 'a.bin', false],
      ['41 zz 42\n43', true, [0x41, 0x43], null, false],
      ['41 42\n43\n44 45\n', false, [0x44, 0x45], null, false],
      [`Filename:${'n'.repeat(80)}\nx\ny\n41\n`, false, [0x41], 'n'.repeat(79), true],
      ['', false, [], null, false],
      ['Filename:été.bin\nx\ny\n41\x1a42\n', false, [0x41], 'été.bin', false],
    ];
    for (const [text, dataLines, data, name, cut] of cases) {
      const decoded = hl.decode(text, { dataLines });
      assert.deepEqual([...decoded.data], data, JSON.stringify(text));
      assert.equal(decoded.name, name);
      assert.equal(decoded.nameCut, cut);
    }
  });

  test(`${file}: pieces of random sizes give what one piece gives`, async () => {
    for (const { dump, bin, name } of fixtures) {
      const next = random(dump.length);
      for (const most of [1, 7, 300, 70000]) {
        const parts = pieces(dump, most, next);
        const decoder = new hl.Decoder();
        const got = parts.map((part, i) => (i % 3 === 0 ? decoder.feed(latin1(part)) : decoder.feed(part)));
        got.push(decoder.flush(), decoder.finish());
        assert.deepEqual(joined(got), bin, `${name} in pieces of up to ${most}`);
        assert.equal(decoder.name, name);
      }
      const web = hl.decodeStream();
      const out = [];
      await new Blob(pieces(dump, 999, next)).stream().pipeThrough(web)
        .pipeTo(new WritableStream({ write: (chunk) => { out.push(chunk); } }));
      assert.deepEqual(joined(out), bin, `${name} through decodeStream()`);
      assert.equal(web.decoder.name, name);
    }
  });

  test(`${file}: encode round-trips and checks whole`, () => {
    const next = random(7);
    const samples = [[], [0], Array.from({ length: 256 * 37 }, (_, i) => i & 255),
      Array.from({ length: 100001 }, () => Math.floor(next() * 256))];
    for (const sample of samples) {
      const bytes = new Uint8Array(sample);
      for (const crlf of [false, true]) {
        const dump = hl.encode(bytes, 'r.bin', { crlf });
        assert.equal(dump.includes('\r\n'), crlf && bytes.length > 0 || crlf);
        const back = hl.decode(dump);
        assert.deepEqual(back.data, bytes);
        assert.equal(back.name, 'r.bin');
        const report = hl.check(dump);
        assert.equal(report.verdict, 0, report.text);
        assert.equal(report.bytes, bytes.length);
        // The Encoder, fed in pieces with the size declared, writes the same dump.
        const encoder = new hl.Encoder('r.bin', { crlf, size: bytes.length });
        const text = pieces(bytes, 5000, next).map((part) => encoder.feed(part));
        text.push(encoder.finish());
        assert.equal(new TextDecoder().decode(joined(text)), dump);
      }
    }
  });

  test(`${file}: the check reports what was lost, and the digit that mends a block`, () => {
    const dump = hl.encode(new Uint8Array(Array.from({ length: 100 }, (_, i) => i)), 's.bin');
    const cut = hl.check(dump.slice(0, dump.indexOf('20 21')), { label: 'cut.dump' });
    assert.equal(cut.verdict, 1);
    assert.equal(cut.declaredBytes, 100);
    assert.equal(cut.bytes, 32);
    assert.deepEqual(cut.findings, [{ what: 5, line: 0 }]);
    assert.match(cut.text, /^cut\.dump: not whole: 32 bytes/m);
    const quoted = hl.check(dump.replace(/.*\n/g, (line) => `> ${line}`));
    assert.equal(quoted.header, 2);
    assert.deepEqual(quoted.transits, [2]);
    assert.deepEqual(quoted.spans[0], { firstLine: 3, lastLine: 11, column: 1, what: 0, character: 62 });
    assert.equal(hl.check('Filename:x\nmade by hand\n--\n41 42\n').status, 2);

    const blocks = ascii(hl.encode(new Uint8Array(5120).map((_, i) => i), 'b.bin'));
    const at = latin1(blocks).indexOf('7F', 5000);
    blocks[at] = '3'.charCodeAt(0);
    const checker = new hl.Checker();
    for (const part of pieces(blocks, 4000, random(3))) checker.feed(part);
    const report = checker.finish();
    assert.equal(report.badBlockCount, 1);
    const block = report.badBlocks[0];
    const before = latin1(blocks.subarray(0, at));
    assert.deepEqual([block.fault, block.firstByte, block.lastByte, block.mendFrom, block.mendTo],
      [0, 0, 4095, '3', '7']);
    assert.equal(block.mendLine, before.split('\n').length);
    assert.equal(block.mendColumn, at - before.lastIndexOf('\n'));
    assert.deepEqual(report, hl.check(blocks));
  });

  test(`${file}: repair reads other tools' forms and undoes what text meets, with what proves it`, () => {
    const bytes = new Uint8Array(300).map((_, i) => (i < 100 ? 0 : i * 7));
    // hexdump -C of the bytes, its run of zeros as a '*' line.
    const hex = (b) => b.toString(16).padStart(2, '0');
    let hd = '';
    for (let at = 0; at < 300; at += 16) {
      const row = [...bytes.subarray(at, at + 16)];
      if (at > 0 && at < 96 && row.every((b) => b === 0)) {
        if (at === 16) hd += '*\n';
        continue;
      }
      const text = row.map((b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : '.')).join('');
      const numbers = row.map(hex);
      hd += `${at.toString(16).padStart(8, '0')}  ${numbers.slice(0, 8).join(' ')}  ${numbers.slice(8).join(' ')}`
        .padEnd(60) + `|${text}|\n`;
    }
    hd += `${(300).toString(16).padStart(8, '0')}\n`;
    const { dump, report } = hl.repair(hd, { name: 'r.bin', label: 'got.txt' });
    assert.deepEqual([report.form, report.status, report.proven, report.bytes], ['hexdumpText', 0, true, 300]);
    const back = hl.decode(dump);
    assert.equal(back.name, 'r.bin');
    assert.deepEqual(back.data, bytes);
    assert.match(report.text, /^got\.txt: every byte proven$/m);

    // hexloom's own dump through mail, a 0 read as O: mended by its block's CRC-32.
    const quoted = hl.encode(bytes, 'q.bin').replace('\n00 ', '\nO0 ').replace(/^/gm, '> ');
    const mended = hl.repair(quoted);
    assert.equal(mended.report.status, 0);
    assert.deepEqual(mended.report.undone, ['mail quotes before the lines']);
    assert.match(mended.report.notes[0], /^line 4: 'O' mended into '0'/);
    assert.deepEqual(hl.decode(mended.dump).data, bytes);
    assert.equal(hl.decode(mended.dump).name, 'q.bin');

    // Bare hex proves nothing; no name, no dump; no form, status 1.
    const bare = hl.repair('414243', { name: 'b.bin' });
    assert.deepEqual([bare.report.status, [...hl.decode(bare.dump).data]], [2, [0x41, 0x42, 0x43]]);
    assert.equal(hl.repair('414243').dump.length, 0);
    assert.deepEqual([hl.repair('no dump here\n', { name: 'n.bin' }).report.form,
      hl.repair('no dump here\n', { name: 'n.bin' }).report.status], ['none', 1]);
    assert.deepEqual([...hl.decode(hl.repair(' 4241\n', { name: 'w.bin', endian: 'big' }).dump).data],
      [0x42, 0x41]);
  });

  test(`${file}: bad arguments are errors in the library's words`, () => {
    const detached = new ArrayBuffer(4);
    structuredClone(detached, { transfer: [detached] });
    const finished = new hl.Decoder();
    finished.finish();
    const sized = () => new hl.Encoder('x', { size: 2 });
    const cases = [
      [() => hl.decode(12), TypeError, /takes a string, a Uint8Array or an ArrayBuffer, not number/],
      [() => hl.decode(detached), TypeError, /detached/],
      [() => hl.decode('', { dataLines: 1 }), TypeError, /dataLines is true or false/],
      [() => hl.decode('', 'whole'), TypeError, /options are an object/],
      [() => new hl.Decoder().feed(null), TypeError, /not null/],
      [() => finished.feed('41'), TypeError, /has finished/],
      [() => hl.encode(new Uint8Array(1), 'a b'), RangeError, /"a b": a dump name cannot hold white space/],
      [() => hl.encode(new Uint8Array(1), ''), RangeError, /cannot be empty/],
      [() => hl.encode(new Uint8Array(1), '../x'), RangeError, /a \.\. component/],
      [() => hl.encode(new Uint8Array(1), 3), TypeError, /the name is a string/],
      [() => hl.encode('text', 'a'), TypeError, /not a string/],
      [() => new hl.Encoder('/etc/x'), RangeError, /absolute/],
      [() => sized().feed(new Uint8Array(3)), RangeError, /more bytes than the size given, 2/],
      [() => sized().finish(), RangeError, /fewer bytes than the size given, 2/],
      [() => hl.nameRefusal('x', { rules: 'dos' }), RangeError, /rules are 'posix' or 'windows'/],
      [() => hl.check([]), TypeError, /not Array/],
      [() => hl.repair('41', { name: '../x' }), RangeError, /"\.\.\/x": a dump name cannot have a \.\. component/],
      [() => hl.repair('41', { endian: 'middle' }), RangeError, /endian is 'native', 'little' or 'big'/],
      [() => hl.repair(7), TypeError, /not number/],
    ];
    for (const [call, error, words] of cases) assert.throws(call, (e) => e instanceof error && words.test(e.message), String(call));
    // Nothing above broke the module.
    assert.deepEqual([...hl.decode('41', { dataLines: true }).data], [0x41]);
  });

  test(`${file}: name refusals`, () => {
    assert.equal(hl.nameRefusal('ok.bin'), null);
    assert.equal(hl.nameRefusal('../x'), 'a dump name cannot have a .. component');
    assert.equal(hl.nameRefusal('x*y'), null);
    assert.equal(hl.nameRefusal('x*y', { rules: 'windows' }), "a dump name cannot hold '*' on Windows");
  });
}

test('a Node stream gives what decode() gives', async () => {
  const { dump, bin, name } = fixtures[1];
  const out = [];
  const stream = entry.decodeNodeStream();
  await pipeline(Readable.from(pieces(dump, 50, random(5)).map((p) => Buffer.from(p))), stream,
    async (source) => { for await (const chunk of source) out.push(chunk); });
  assert.deepEqual(joined(out), bin);
  assert.equal(stream.decoder.name, name);
});

test('a text of 2 GiB, past one call\'s memory, is decoded in parts, whole or fed at once', (t) => {
  const line = ascii('00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n');
  const size = 2 ** 31;
  let text;
  try {
    text = new Uint8Array(size);
  } catch {
    t.skip('no memory for a text of 2 GiB');
    return;
  }
  for (let at = 0; at + line.length <= size; at += line.length) text.set(line, at);
  // The 32 bytes after the last whole line are NULs, which give nothing.
  const lines = Math.floor(size / line.length);
  const expected = 16 * lines;
  const decoded = entry.decode(text, { dataLines: true });
  assert.equal(decoded.data.length, expected);
  assert.deepEqual([...decoded.data.subarray(-16)],
    [0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff]);
  const decoder = new entry.Decoder({ dataLines: true });
  const fed = decoder.feed(text);
  assert.equal(fed.length + decoder.finish().length, expected);
});
