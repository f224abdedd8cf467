// hexloom for browsers (and any engine with fetch): the module file beside
// this one, the SIMD128 build where the engine takes it.
import { createHexloom, moduleFile } from './core.mjs';

const url = new URL(moduleFile(), import.meta.url);
let compiled;
try {
  compiled = await WebAssembly.compileStreaming(fetch(url));
} catch {
  // A server that does not send .wasm as application/wasm.
  compiled = await WebAssembly.compile(await (await fetch(url)).arrayBuffer());
}
const hexloom = createHexloom(compiled);

export const {
  decode, Decoder, decodeStream, encode, Encoder, check, Checker, repair, nameRefusal, version, kernelSet,
} = hexloom;
