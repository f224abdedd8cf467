"""hexloom: the exact decoder of hexadecimal text dumps, as the hexloom program
reads them, the encoder of the dumps hexloom-dump writes, their check, and the
rule of the names in them."""

from . import _hexloom
from ._hexloom import Decoded, __version__
from ._report import Block, CheckReport, Finding, Span, check, check_file
from ._repair import RepairReport, repair


# Python functions over the module's, so that inspect.signature() and help()
# show their parameters, as they do for zlib's and binascii's.
def decode(data, *, data_lines=False):
    """Decodes a whole dump (or, with data_lines, data lines only) held in
    bytes, bytearray, memoryview or an ASCII str, as the hexloom program
    does; a Decoded."""
    return _hexloom.decode(data, data_lines=data_lines)


def decode_into(data, buffer, *, data_lines=False):
    """Decodes as decode() does into the start of buffer (a bytearray, a
    writable memoryview, any writable C-contiguous buffer) and returns the
    count of bytes written, with no new object: a loop can reuse one buffer.
    A buffer of (len(data) + 1) // 2 bytes holds the bytes of any text; where
    they are more than buffer holds, ValueError says how many (buffer then
    holds the first len(buffer)).  ValueError too where buffer overlaps
    data.  The header's name is decode()'s or a Decoder's to give."""
    return _hexloom.decode_into(data, buffer, data_lines=data_lines)


def decode_file(source, destination=None, *, data_lines=False):
    """Decodes a binary file read in pieces, in constant memory: the bytes go
    to destination.write() where one is given (Decoded.data is then empty),
    else into Decoded.data.  write() is given a memoryview of a buffer used
    again for the next piece, as shutil.copyfileobj gives one: valid during
    the call only (released after it), so a writer that keeps the bytes
    copies them."""
    return _hexloom.decode_file(source, destination, data_lines=data_lines)


def encode(data, name, *, crlf=False):
    """The dump hexloom-dump writes of data under name; ValueError for a name
    hexloom would refuse or read as another."""
    return _hexloom.encode(data, name, crlf=crlf)


def name_refusal(name, rules="this_system"):
    """Why hexloom refuses name from a dump's header, or None; rules:
    "this_system", "posix" or "windows"."""
    return _hexloom.name_refusal(name, rules)


class Encoder(_hexloom.Encoder):
    """hexloom-dump's dump written as the bytes come, in constant memory:
    feed() each piece of bytes, then finish(); each returns the dump's text
    so far.  With size, the bytes must make exactly that many (ValueError);
    a call after finish() raises ValueError."""

    def __init__(self, name, *, crlf=False, size=None):
        super().__init__(name, crlf=crlf, size=size)


class Decoder(_hexloom.Decoder):
    """A dump decoded from pieces of any size: feed() each, then finish();
    a call after finish() raises ValueError."""

    def __init__(self, *, data_lines=False):
        super().__init__(data_lines=data_lines)

__all__ = ["Block", "CheckReport", "Decoded", "Decoder", "Encoder", "Finding", "RepairReport",
           "Span", "__version__", "check", "check_file", "decode", "decode_file", "decode_into",
           "encode", "name_refusal", "repair"]
