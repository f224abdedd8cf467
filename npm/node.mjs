// hexloom for Node (18 and later): the module file beside this one, the
// SIMD128 build where the engine takes it; and a Node stream.
import fs from 'node:fs';
import { Transform } from 'node:stream';

import { createHexloom, moduleFile } from './core.mjs';

const compiled = await WebAssembly.compile(fs.readFileSync(new URL(moduleFile(), import.meta.url)));
const hexloom = createHexloom(compiled);

export const {
  decode, Decoder, decodeStream, encode, Encoder, check, Checker, repair, nameRefusal, version, kernelSet,
} = hexloom;

/** A Node Transform of dump text into its bytes; .decoder has the name once it ends. */
export function decodeNodeStream(options) {
  const decoder = new Decoder(options);
  const stream = new Transform({
    transform(piece, _encoding, done) {
      try {
        const bytes = decoder.feed(piece);
        done(null, bytes.length > 0 ? bytes : undefined);
      } catch (error) {
        done(error);
      }
    },
    flush(done) {
      try {
        const bytes = decoder.finish();
        done(null, bytes.length > 0 ? bytes : undefined);
      } catch (error) {
        done(error);
      }
    },
  });
  stream.decoder = decoder;
  return stream;
}
