// hexloom for browsers (and any engine with fetch): the module file beside
// this one, the SIMD128 build where the engine takes it.
import { createHexloom, moduleFile } from './core.mjs';

const compiled = await WebAssembly.compileStreaming(fetch(new URL(moduleFile(), import.meta.url)));
const hexloom = createHexloom(compiled);

export const {
  decode, Decoder, decodeStream, encode, Encoder, check, Checker, nameRefusal, version, kernelSet,
} = hexloom;
