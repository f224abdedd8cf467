// hexloom: a hexadecimal text dump turned back into the file's bytes, and
// the dump hexloom-dump writes of bytes.

/** A dump's text: a string (taken as UTF-8) or its bytes. */
export type Text = string | Uint8Array | ArrayBuffer | ArrayBufferView;

export interface DecodeOptions {
  /** The text is data lines alone, with no header and no two lines thrown away. */
  dataLines?: boolean;
}

export interface Header {
  /** The name the header gives (its bytes as UTF-8), or null where it gives none. */
  name: string | null;
  /** Its bytes exactly, or null. */
  nameBytes: Uint8Array | null;
  /** The header's name was longer than 79 bytes, which hexloom refuses. */
  nameCut: boolean;
}

export interface Decoded extends Header {
  data: Uint8Array;
}

/** A whole text decoded; a text over 1 GiB goes through a Decoder in pieces. */
export function decode(text: Text, options?: DecodeOptions): Decoded;

/** A text fed in pieces of any size; the bytes are those of the whole text. */
export class Decoder implements Header {
  constructor(options?: DecodeOptions);
  /** The bytes of the lines this piece completed. */
  feed(piece: Text): Uint8Array;
  /** The bytes of every line ended so far. */
  flush(): Uint8Array;
  /** The text has ended: the rest; the decoder takes no more (TypeError). */
  finish(): Uint8Array;
  readonly name: string | null;
  readonly nameBytes: Uint8Array | null;
  readonly nameCut: boolean;
}

/** A web TransformStream of dump text into its bytes. */
export function decodeStream(options?: DecodeOptions): TransformStream<Text, Uint8Array> & {
  decoder: Decoder;
};

/** Node only: a stream.Transform of dump text into its bytes. */
export function decodeNodeStream(options?: DecodeOptions): import('node:stream').Transform & {
  decoder: Decoder;
};

export interface EncodeOptions {
  /** CR LF line ends in place of LF. */
  crlf?: boolean;
}

/** hexloom-dump's dump of bytes under name; a refused name is a RangeError saying why. */
export function encode(bytes: Uint8Array | ArrayBuffer | ArrayBufferView, name: string | Uint8Array,
  options?: EncodeOptions): string;

/** The same dump of bytes fed in pieces; each call gives the next part of its text, in UTF-8. */
export class Encoder {
  /** size: the count of bytes that will be fed, written in the header's second line. */
  constructor(name: string | Uint8Array, options?: EncodeOptions & { size?: number | bigint });
  feed(bytes: Uint8Array | ArrayBuffer | ArrayBufferView): Uint8Array;
  finish(): Uint8Array;
}

/** Why hexloom refuses name from a dump's header, or null where it takes it. */
export function nameRefusal(name: string | Uint8Array,
  options?: { rules?: 'posix' | 'windows' }): string | null;

export interface CheckOptions {
  /** What the report's text calls the dump ("dump" unless given). */
  label?: string;
}

/** The values are the C header's HEXLOOM_* numbers. */
export interface CheckReport {
  header: 0 | 1 | 2;  // named, no name, missing
  name: string;
  nameBytes: Uint8Array;
  nameCut: boolean;
  /** Why hexloom refuses the name (POSIX rules), or null. */
  nameRefusal: string | null;
  skipped: [string, string];
  skippedLine: [number, number];
  bytes: number;
  crc32: number;
  hasDeclaredBytes: boolean;
  declaredBytes: number;
  hasDeclaredCrc32: boolean;
  declaredCrc32: number;
  malformedDeclarationLine: number;
  blocks: number;
  badBlocks: {
    fault: 0 | 1 | 2;  // damaged, missing, out of order
    firstByte: number; lastByte: number; firstLine: number; lastLine: number;
    bytes: number; crc32: number;
    /** The one character that mends the block: mendLine 0 where none is found. */
    mendLine: number; mendColumn: number; mendFrom: string; mendTo: string;
  }[];
  badBlockCount: number;
  spans: { firstLine: number; lastLine: number; column: number; what: number; character: number }[];
  linesWithIgnoredText: number;
  dataLines: number;
  forms: number[];
  findings: { what: number; line: number }[];
  transits: number[];
  utf16BigEndian: boolean;
  utf16Marked: boolean;
  verdict: 0 | 1 | 2;  // whole, not whole, unconfirmed
  /** hexloom-dump --check's status: 0 whole, 1 not whole, 2 unconfirmed. */
  status: 0 | 1 | 2;
  /** The report as hexloom-dump --check prints it. */
  text: string;
}

/** What hexloom would make of a whole dump, and whether that is all it holds. */
export function check(text: Text, options?: CheckOptions): CheckReport;

/** The same check of a dump fed in pieces, in constant memory. */
export class Checker {
  constructor(options?: CheckOptions);
  feed(piece: Text): void;
  finish(): CheckReport;
}

export interface RepairOptions {
  /** The name to write the dump under; else the one the text gives. */
  name?: string | Uint8Array;
  /** The byte order of numbers wider than a byte (od -tx2, hexdump). */
  endian?: 'native' | 'little' | 'big';
  /** CR LF line ends in the dump. */
  crlf?: boolean;
  /** The text's name in the report's words; "dump" unless given. */
  label?: string;
}

export interface RepairReport {
  form: 'none' | 'hexloom' | 'od' | 'hexdumpText' | 'xxd' | 'hexNumbers' | 'hexString' |
    'cArray' | 'gdb' | 'formatHex' | 'debugger';
  /** The form in words, with what was settled of it. */
  formText: string;
  /** What the text met on its way and was undone, each in words. */
  undone: string[];
  name: string;
  nameBytes: Uint8Array;
  nameFrom: string;
  bytes: number;
  crc32: number;
  /** hexloom-dump --repair's status: 0 every byte proven, 1 some not recovered, 2 nothing proves them. */
  status: 0 | 1 | 2;
  proven: boolean;
  proof: string;
  problems: { firstLine: number; lastLine: number; what: string }[];
  problemCount: number;
  notes: string[];
  /** Where a further dump starts in the text, 0 for none. */
  nextDumpLine: number;
  /** The report as hexloom-dump --repair says it. */
  text: string;
}

/**
 * A text in hexloom-dump's form or another tool's (od, hexdump, xxd, bare hex,
 * a C array, gdb's x/xb, Format-Hex, a debugger's db), with what mail, chat
 * and editors do to a text undone: hexloom-dump's dump of its bytes and what
 * proves them.  The dump is empty where no name is had.
 */
export function repair(text: Text, options?: RepairOptions): { dump: Uint8Array; report: RepairReport };

/** The library's version. */
export const version: string;
/** The kernel set the module runs: "simd128" or "portable". */
export const kernelSet: string;
