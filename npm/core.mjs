// hexloom over its WebAssembly module: the calls of the package, the same
// for Node and browsers.  Everything here runs in whatever loaded the
// module (the page turns this file into a plain script: no imports).

// A module of one function that returns a v128 constant: it validates only
// where the engine has SIMD128.
const simdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1,
  0, 10, 22, 1, 20, 0, 253, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11]);

/** The name of the module file this engine runs. */
function moduleFile() {
  return WebAssembly.validate(simdProbe) ? 'hexloom-simd128.wasm' : 'hexloom.wasm';
}

// Texts larger than this go through the decoder in pieces, so that one call
// never needs the text and its bytes in the module's memory at once (which
// holds 4 GiB at most).
const kWholeLimit = 1 << 30;
// A piece fed larger than this is fed in parts of it, so that the module
// never holds more than one part of the caller's piece.
const kFedPart = 16 << 20;
// The C calls' statuses.
const kRefusedName = -4;

const utf8 = new TextEncoder();
const fromUtf8 = new TextDecoder();

function describe(value) {
  if (value === null) return 'null';
  if (typeof value === 'object') return value.constructor?.name ?? 'object';
  return typeof value;
}

// A text as bytes without a copy where it is bytes; a detached buffer is a
// TypeError here rather than a silent empty text.
function textBytes(text, call) {
  if (typeof text === 'string') return text;
  const buffer = text instanceof ArrayBuffer ? text : ArrayBuffer.isView(text) ? text.buffer : null;
  if (buffer !== null) {
    if (buffer.byteLength === 0 && isDetached(buffer)) {
      throw new TypeError(`hexloom: ${call}: the buffer is detached`);
    }
    return text instanceof ArrayBuffer ? new Uint8Array(text)
      : new Uint8Array(text.buffer, text.byteOffset, text.byteLength);
  }
  throw new TypeError(`hexloom: ${call} takes a string, a Uint8Array or an ArrayBuffer, not ${describe(text)}`);
}

function isDetached(buffer) {
  if ('detached' in ArrayBuffer.prototype) return buffer.detached;
  try {
    new Uint8Array(buffer, 0, 0);
    // A detached buffer's views report 0 and slicing it throws.
    buffer.slice(0, 0);
    return false;
  } catch {
    return true;
  }
}

function options(value, call) {
  if (value === undefined) return {};
  if (value === null || typeof value !== 'object') {
    throw new TypeError(`hexloom: ${call}: the options are an object, not ${describe(value)}`);
  }
  return value;
}

function flag(value, name, call) {
  if (value === undefined) return false;
  if (typeof value !== 'boolean') {
    throw new TypeError(`hexloom: ${call}: ${name} is true or false, not ${describe(value)}`);
  }
  return value;
}

/**
 * The package's calls over a compiled module (WebAssembly.Module).  A trap
 * (memory that ran out) drops the instance for a new one and is a RangeError.
 */
function createHexloom(compiled) {
  let generation = 0;
  let exports;
  let scratch;  // 8 bytes of the module's memory for out-parameters

  const imports = {
    // What wasi-libc's abort() and stdio may call: no file is ever open.
    wasi_snapshot_preview1: {
      fd_write: (fd, iovs, count, written) => {
        const view = new DataView(exports.memory.buffer);
        let total = 0;
        for (let i = 0; i < count; ++i) total += view.getUint32(iovs + 8 * i + 4, true);
        view.setUint32(written, total, true);
        return 0;
      },
      fd_close: () => 0,
      fd_seek: () => 70,  // ESPIPE
    },
  };

  // The calls that give an address or a size, which come back as signed
  // 32-bit numbers: those from 2 GiB on would be negative.
  const unsigned = ['hl_alloc', 'hl_collected', 'hl_collected_size', 'hexloom_decoded_bound',
    'hl_name', 'hl_name_size', 'hexloom_decoder_name', 'hexloom_name_refusal', 'hexloom_version',
    'hl_kernel_set'];

  function instantiate() {
    const raw = new WebAssembly.Instance(compiled, imports).exports;
    exports = { ...raw };
    for (const name of unsigned) exports[name] = (...args) => raw[name](...args) >>> 0;
    exports._initialize();
    scratch = exports.hl_alloc(8);
    generation += 1;
  }
  instantiate();

  // A decoder, encoder or checker dropped before its finish gives its
  // memory back once it is collected.
  const dropped = new FinalizationRegistry(({ handle, made, free }) => {
    if (made === generation) exports[free](handle);
  });
  const track = (owner, handle, free) => dropped.register(owner, { handle, made: generation, free }, owner);

  const memory = () => new Uint8Array(exports.memory.buffer);
  const u32 = (address) => new DataView(exports.memory.buffer).getUint32(address, true);
  const cString = (address) => {
    const bytes = memory();
    let end = address;
    while (bytes[end] !== 0) ++end;
    return bytes.slice(address, end);
  };

  // Runs calls into the module; a trap there is memory that ran out (the
  // only throw the module has), after which the instance is unusable.
  function guarded(call, run) {
    try {
      return run();
    } catch (error) {
      if (error instanceof WebAssembly.RuntimeError) {
        instantiate();
        throw new RangeError(`hexloom: ${call}: out of memory (${error.message})`);
      }
      throw error;
    }
  }

  function alloc(size, call) {
    const address = exports.hl_alloc(Math.max(size, 1));
    if (address === 0) throw new RangeError(`hexloom: ${call}: out of memory for ${size} bytes`);
    return address;
  }

  // A text copied into the module's memory: strings encoded there as UTF-8.
  function place(text, call) {
    if (typeof text !== 'string') {
      const address = alloc(text.length, call);
      memory().set(text, address);
      return [address, text.length];
    }
    // Dumps are ASCII but for names: start at one byte a character, and
    // grow where it falls short.
    let room = text.length + 16;
    let address = alloc(room, call);
    let read = 0;
    let written = 0;
    for (;;) {
      const got = utf8.encodeInto(read === 0 ? text : text.slice(read),
        memory().subarray(address + written, address + room));
      read += got.read;
      written += got.written;
      if (read >= text.length) return [address, written];
      const larger = room + Math.max(3 * (text.length - read), 16);
      const grown = alloc(larger, call);
      memory().copyWithin(grown, address, address + written);
      exports.hl_free(address);
      address = grown;
      room = larger;
    }
  }

  // Runs take over parts of text of at most kFedPart (a string split
  // between code points), and gives what they give, joined.
  function inParts(text, take) {
    if (text.length <= kFedPart) return take(text);
    const parts = [];
    let size = 0;
    for (let at = 0; at < text.length;) {
      let stop = Math.min(at + kFedPart, text.length);
      // Not between the two halves of a surrogate pair.
      if (typeof text === 'string' && stop < text.length && (text.charCodeAt(stop) & 0xfc00) === 0xdc00) --stop;
      const part = take(typeof text === 'string' ? text.slice(at, stop) : text.subarray(at, stop));
      if (part !== undefined) {
        parts.push(part);
        size += part.length;
      }
      at = stop;
    }
    return parts.length === 0 ? undefined : concat(parts, size);
  }

  const nameOf = (bytes, hasName, cut) => ({
    name: hasName ? fromUtf8.decode(bytes) : null,
    nameBytes: hasName ? bytes : null,
    nameCut: hasName && cut,
  });

  // The bytes of collect()'s sink, copied out.
  function collected(call) {
    if (exports.hl_collected_failed() !== 0) {
      exports.hl_collect_reset(0);
      throw new RangeError(`hexloom: ${call}: out of memory`);
    }
    const start = exports.hl_collected();
    const bytes = memory().slice(start, start + exports.hl_collected_size());
    exports.hl_collect_reset(1 << 20);
    return bytes;
  }

  // A decoder's call that hands out bytes in *bytes, *count.
  function takeBytes(call, status) {
    if (status !== 0) throw new RangeError(`hexloom: ${call}: out of memory`);
    const address = u32(scratch);
    const bytes = memory().slice(address, address + u32(scratch + 4));
    exports.hexloom_free(address);
    return bytes;
  }

  const concat = (pieces, size) => {
    const all = new Uint8Array(size);
    let at = 0;
    for (const piece of pieces) {
      all.set(piece, at);
      at += piece.length;
    }
    return all;
  };

  /** A text fed in pieces of any size; feed() and finish() give the bytes so far. */
  class Decoder {
    #handle = 0;
    #generation = 0;
    #finished = false;
    #header = null;

    constructor(opts) {
      const o = options(opts, 'new Decoder()');
      const dataLines = flag(o.dataLines, 'dataLines', 'new Decoder()');
      guarded('new Decoder()', () => {
        this.#handle = exports.hexloom_decoder_new(dataLines ? 1 : 0);
      });
      if (this.#handle === 0) throw new RangeError('hexloom: new Decoder(): out of memory');
      this.#generation = generation;
      track(this, this.#handle, 'hexloom_decoder_free');
    }

    #usable(call) {
      if (this.#finished) throw new TypeError(`hexloom: Decoder.${call}: the decoder has finished`);
      if (this.#generation !== generation) {
        throw new RangeError(`hexloom: Decoder.${call}: the decoder was lost when memory ran out`);
      }
    }

    /** Takes the next piece (a string or bytes); the bytes of the lines it completed. */
    feed(piece) {
      this.#usable('feed()');
      return inParts(textBytes(piece, 'Decoder.feed()'), (text) => guarded('Decoder.feed()', () => {
        const [address, size] = place(text, 'Decoder.feed()');
        try {
          return takeBytes('Decoder.feed()',
            exports.hexloom_decoder_feed(this.#handle, address, size, scratch, scratch + 4));
        } finally {
          exports.hl_free(address);
        }
      }));
    }

    /** The bytes of every line ended so far. */
    flush() {
      this.#usable('flush()');
      return guarded('Decoder.flush()', () => takeBytes('Decoder.flush()',
        exports.hexloom_decoder_flush(this.#handle, scratch, scratch + 4)));
    }

    /** The text has ended: the rest of the bytes; the decoder takes no more. */
    finish() {
      this.#usable('finish()');
      return guarded('Decoder.finish()', () => {
        const bytes = takeBytes('Decoder.finish()',
          exports.hexloom_decoder_finish(this.#handle, scratch, scratch + 4));
        this.#settle();
        this.#finished = true;
        dropped.unregister(this);
        exports.hexloom_decoder_free(this.#handle);
        this.#handle = 0;
        return bytes;
      });
    }

    #settle() {
      const name = cString(exports.hexloom_decoder_name(this.#handle, scratch, scratch + 4));
      this.#header = nameOf(name, u32(scratch) !== 0, u32(scratch + 4) !== 0);
    }

    // The header's name, once it is settled: null before and where it gave none.
    get name() { return this.#current().name; }
    get nameBytes() { return this.#current().nameBytes; }
    get nameCut() { return this.#current().nameCut; }
    #current() {
      if (this.#header === null && this.#handle !== 0 && this.#generation === generation) {
        const name = cString(exports.hexloom_decoder_name(this.#handle, scratch, scratch + 4));
        if (u32(scratch) !== 0) return nameOf(name, true, u32(scratch + 4) !== 0);
      }
      return this.#header ?? nameOf(null, false, false);
    }
  }

  /** A whole text: {name, nameBytes, nameCut, data}. */
  function decode(text, opts) {
    const o = options(opts, 'decode()');
    const dataLines = flag(o.dataLines, 'dataLines', 'decode()');
    const bytes = textBytes(text, 'decode()');
    if (bytes.length > kWholeLimit) return decodeInPieces(bytes, dataLines);
    return guarded('decode()', () => {
      const [address, size] = place(bytes, 'decode()');
      try {
        const room = exports.hexloom_decoded_bound(size);
        const out = alloc(room, 'decode()');
        try {
          const count = exports.hl_decode(address, size, dataLines ? 1 : 0, out, room);
          const name = memory().slice(exports.hl_name(), exports.hl_name() + exports.hl_name_size());
          const flags = exports.hl_name_flags();
          return { ...nameOf(name, (flags & 1) !== 0, (flags & 2) !== 0),
            data: memory().slice(out, out + count) };
        } finally {
          exports.hl_free(out);
        }
      } finally {
        exports.hl_free(address);
      }
    });
  }

  // Past one call's memory: a part at a time, the bytes gathered here.
  function decodeInPieces(bytes, dataLines) {
    const decoder = new Decoder({ dataLines });
    const fed = decoder.feed(bytes);
    const last = decoder.finish();
    return { name: decoder.name, nameBytes: decoder.nameBytes, nameCut: decoder.nameCut,
      data: concat([fed, last], fed.length + last.length) };
  }

  // A name as the module takes it: bytes of UTF-8.
  function nameBytes(name, call) {
    if (typeof name === 'string') return utf8.encode(name);
    if (name instanceof Uint8Array) return name;
    throw new TypeError(`hexloom: ${call}: the name is a string or a Uint8Array, not ${describe(name)}`);
  }

  const kRules = { posix: 0, windows: 1 };

  /** Why hexloom refuses name from a dump's header (rules 'posix' or 'windows'), or null. */
  function nameRefusal(name, opts) {
    const o = options(opts, 'nameRefusal()');
    const rules = o.rules ?? 'posix';
    if (!(rules in kRules)) {
      throw new RangeError(`hexloom: nameRefusal(): rules are 'posix' or 'windows', not ${String(rules)}`);
    }
    const bytes = nameBytes(name, 'nameRefusal()');
    return guarded('nameRefusal()', () => {
      const address = alloc(bytes.length, 'nameRefusal()');
      try {
        memory().set(bytes, address);
        const why = exports.hexloom_name_refusal(address, bytes.length, kRules[rules]);
        return why === 0 ? null : fromUtf8.decode(cString(why));
      } finally {
        exports.hl_free(address);
      }
    });
  }

  function refused(call, name) {
    const why = nameRefusal(name);
    const shown = typeof name === 'string' ? name : fromUtf8.decode(name);
    return new RangeError(`hexloom: ${call}: "${shown}": ${why}`);
  }

  function lineEnd(o, call) {
    return flag(o.crlf, 'crlf', call) ? 1 : 0;
  }

  function bytesOf(bytes, call) {
    const b = textBytes(bytes, call);
    if (typeof b === 'string') {
      throw new TypeError(`hexloom: ${call} takes a Uint8Array or an ArrayBuffer, not a string`);
    }
    return b;
  }

  /** hexloom-dump's dump of bytes under name, as a string. */
  function encode(bytes, name, opts) {
    const o = options(opts, 'encode()');
    const data = bytesOf(bytes, 'encode()');
    const nameData = nameBytes(name, 'encode()');
    const end = lineEnd(o, 'encode()');
    // 3.2 bytes of text a byte at most, and a string of at most 2^29 characters.
    if (data.length > 150_000_000) {
      throw new RangeError('hexloom: encode(): the dump of over 150 MB is larger than a string holds; use an Encoder');
    }
    return guarded('encode()', () => {
      const address = alloc(data.length, 'encode()');
      const nameAddress = alloc(nameData.length, 'encode()');
      try {
        memory().set(data, address);
        memory().set(nameData, nameAddress);
        const status = exports.hexloom_encode(address, data.length, nameAddress, nameData.length,
          end, scratch, scratch + 4);
        if (status === kRefusedName) throw refused('encode()', name);
        if (status !== 0) throw new RangeError('hexloom: encode(): out of memory');
        const text = u32(scratch);
        const dump = fromUtf8.decode(memory().subarray(text, text + u32(scratch + 4)));
        exports.hexloom_free(text);
        return dump;
      } finally {
        exports.hl_free(address);
        exports.hl_free(nameAddress);
      }
    });
  }

  /** The same dump of bytes fed in pieces; feed() and finish() give its text as UTF-8 bytes. */
  class Encoder {
    #handle = 0;
    #generation = 0;
    #finished = false;
    #size = null;
    #fed = 0n;

    constructor(name, opts) {
      const o = options(opts, 'new Encoder()');
      const nameData = nameBytes(name, 'new Encoder()');
      const end = lineEnd(o, 'new Encoder()');
      const size = o.size;
      if (size !== undefined && !(Number.isSafeInteger(size) && size >= 0) && typeof size !== 'bigint') {
        throw new TypeError(`hexloom: new Encoder(): size is a count of bytes, not ${String(size)}`);
      }
      if (nameRefusal(name) !== null) throw refused('new Encoder()', name);
      // Checked here: the library's own check of the size throws, which
      // this module cannot catch.
      this.#size = size === undefined ? null : BigInt(size);
      guarded('new Encoder()', () => {
        const address = alloc(nameData.length, 'new Encoder()');
        try {
          memory().set(nameData, address);
          this.#handle = exports.hexloom_encoder_new(address, nameData.length, end,
            size === undefined ? 0 : 1, BigInt(size ?? 0));
        } finally {
          exports.hl_free(address);
        }
      });
      if (this.#handle === 0) throw new RangeError('hexloom: new Encoder(): out of memory');
      this.#generation = generation;
      track(this, this.#handle, 'hexloom_encoder_free');
    }

    #step(call, run) {
      if (this.#finished) throw new TypeError(`hexloom: Encoder.${call}: the encoder has finished`);
      if (this.#generation !== generation) {
        throw new RangeError(`hexloom: Encoder.${call}: the encoder was lost when memory ran out`);
      }
      return guarded(`Encoder.${call}`, () => {
        const status = run();
        if (status !== 0) throw new RangeError(`hexloom: Encoder.${call}: out of memory`);
        return collected(`Encoder.${call}`);
      });
    }

    #mismatch(call, words) {
      this.#finished = true;
      return new RangeError(`hexloom: Encoder.${call}: ${words} than the size given, ${this.#size}`);
    }

    feed(bytes) {
      const data = bytesOf(bytes, 'Encoder.feed()');
      if (!this.#finished && this.#size !== null && this.#fed + BigInt(data.length) > this.#size) {
        throw this.#mismatch('feed()', 'more bytes');
      }
      this.#fed += BigInt(data.length);
      return inParts(data, (part) => this.#step('feed()', () => {
        const address = alloc(part.length, 'Encoder.feed()');
        try {
          memory().set(part, address);
          return exports.hl_encoder_feed(this.#handle, address, part.length);
        } finally {
          exports.hl_free(address);
        }
      }));
    }

    finish() {
      if (!this.#finished && this.#size !== null && this.#fed < this.#size) {
        throw this.#mismatch('finish()', 'fewer bytes');
      }
      const last = this.#step('finish()', () => exports.hl_encoder_finish(this.#handle));
      this.#finished = true;
      dropped.unregister(this);
      exports.hexloom_encoder_free(this.#handle);
      this.#handle = 0;
      return last;
    }
  }

  function report(json) {
    // The module writes bytes from 0x80 as \u00XX: the texts' bytes, back
    // into UTF-8.
    const r = JSON.parse(json);
    const text = (s) => fromUtf8.decode(Uint8Array.from(s, (c) => c.charCodeAt(0)));
    r.nameBytes = Uint8Array.from(r.name, (c) => c.charCodeAt(0));
    r.name = text(r.name);
    r.skipped = r.skipped.map(text);
    r.text = text(r.text);
    r.nameRefusal = r.nameRefusal === '' ? null : r.nameRefusal;
    return r;
  }

  function labelOf(o, call) {
    const label = o.label ?? 'dump';
    if (typeof label !== 'string') {
      throw new TypeError(`hexloom: ${call}: label is a string, not ${describe(label)}`);
    }
    return utf8.encode(label);
  }

  function withLabel(label, call, run) {
    const address = alloc(label.length, call);
    try {
      memory().set(label, address);
      run(address, label.length);
      return report(fromUtf8.decode(collected(call)));
    } finally {
      exports.hl_free(address);
    }
  }

  /** What hexloom would make of a whole dump, and whether it is all the dump holds. */
  function check(text, opts) {
    const o = options(opts, 'check()');
    const label = labelOf(o, 'check()');
    const bytes = textBytes(text, 'check()');
    if (bytes.length > kWholeLimit) {
      const checker = new Checker(o);
      checker.feed(bytes);
      return checker.finish();
    }
    return guarded('check()', () => {
      const [address, size] = place(bytes, 'check()');
      try {
        return withLabel(label, 'check()', (l, n) => exports.hl_check(address, size, l, n));
      } finally {
        exports.hl_free(address);
      }
    });
  }

  const kOrders = { native: 0, little: 1, big: 2 };
  const kForms = ['none', 'hexloom', 'od', 'hexdumpText', 'xxd', 'hexNumbers', 'hexString',
    'cArray', 'gdb', 'formatHex', 'debugger'];

  /**
   * A text in hexloom-dump's form or another tool's, with what mail, chat and
   * editors do to a text undone: hexloom-dump's dump of its bytes, as
   * hexloom-dump --repair writes it, and what was recognised, undone and
   * proven.  The dump is empty where no name is had.
   */
  function repair(text, opts) {
    const o = options(opts, 'repair()');
    const label = labelOf(o, 'repair()');
    const endian = o.endian ?? 'native';
    if (!(endian in kOrders)) {
      throw new RangeError(`hexloom: repair(): endian is 'native', 'little' or 'big', not ${String(endian)}`);
    }
    const crlf = flag(o.crlf, 'crlf', 'repair()');
    const name = o.name === undefined ? new Uint8Array(0) : nameBytes(o.name, 'repair()');
    if (o.name !== undefined && nameRefusal(name) !== null) throw refused('repair()', o.name);
    const bytes = textBytes(text, 'repair()');
    if (bytes.length > kWholeLimit) {
      throw new RangeError(`hexloom: repair(): a text of ${bytes.length} bytes is more than one call takes (${kWholeLimit})`);
    }
    return guarded('repair()', () => {
      const [address, size] = place(bytes, 'repair()');
      const held = alloc(name.length + label.length, 'repair()');
      try {
        memory().set(name, held);
        memory().set(label, held + name.length);
        exports.hl_repair(address, size, held, name.length, held + name.length, label.length,
          kOrders[endian], crlf ? 1 : 0);
        const dump = collected('repair()');
        const at = exports.hl_repair_report();
        const r = JSON.parse(fromUtf8.decode(memory().slice(at, at + exports.hl_repair_report_size())));
        // Bytes from 0x80 come as \u00XX: back into UTF-8.
        const words = (s) => fromUtf8.decode(Uint8Array.from(s, (c) => c.charCodeAt(0)));
        r.form = kForms[r.form];
        r.nameBytes = Uint8Array.from(r.name, (c) => c.charCodeAt(0));
        for (const field of ['formText', 'name', 'nameFrom', 'proof', 'text']) r[field] = words(r[field]);
        r.undone = r.undone.map(words);
        r.notes = r.notes.map(words);
        for (const p of r.problems) p.what = words(p.what);
        r.proven = r.status === 0;
        return { dump, report: r };
      } finally {
        exports.hl_free(held);
        exports.hl_free(address);
      }
    });
  }

  /** The same check of a dump fed in pieces, in constant memory. */
  class Checker {
    #handle = 0;
    #generation = 0;
    #label;

    constructor(opts) {
      this.#label = labelOf(options(opts, 'new Checker()'), 'new Checker()');
      guarded('new Checker()', () => { this.#handle = exports.hl_checker_new(); });
      if (this.#handle === 0) throw new RangeError('hexloom: new Checker(): out of memory');
      this.#generation = generation;
      track(this, this.#handle, 'hl_checker_free');
    }

    #usable(call) {
      if (this.#handle === 0) throw new TypeError(`hexloom: Checker.${call}: the checker has finished`);
      if (this.#generation !== generation) {
        throw new RangeError(`hexloom: Checker.${call}: the checker was lost when memory ran out`);
      }
    }

    feed(piece) {
      this.#usable('feed()');
      inParts(textBytes(piece, 'Checker.feed()'), (text) => guarded('Checker.feed()', () => {
        const [address, size] = place(text, 'Checker.feed()');
        try {
          exports.hl_checker_feed(this.#handle, address, size);
        } finally {
          exports.hl_free(address);
        }
      }));
    }

    finish() {
      this.#usable('finish()');
      return guarded('Checker.finish()', () => {
        try {
          return withLabel(this.#label, 'Checker.finish()',
            (l, n) => exports.hl_checker_finish(this.#handle, l, n));
        } finally {
          dropped.unregister(this);
          exports.hl_checker_free(this.#handle);
          this.#handle = 0;
        }
      });
    }
  }

  /** A web TransformStream of dump text (strings or bytes) into the bytes; .decoder has the name. */
  function decodeStream(opts) {
    const decoder = new Decoder(opts);
    const stream = new TransformStream({
      transform(piece, controller) {
        const bytes = decoder.feed(piece);
        if (bytes.length > 0) controller.enqueue(bytes);
      },
      flush(controller) {
        const bytes = decoder.finish();
        if (bytes.length > 0) controller.enqueue(bytes);
      },
    });
    stream.decoder = decoder;
    return stream;
  }

  return {
    decode, Decoder, decodeStream, encode, Encoder, check, Checker, repair, nameRefusal,
    version: fromUtf8.decode(cString(exports.hexloom_version())),
    // The kernel set the module runs: simd128 or portable.
    kernelSet: fromUtf8.decode(cString(exports.hl_kernel_set())),
  };
}

export { createHexloom, moduleFile, simdProbe };
