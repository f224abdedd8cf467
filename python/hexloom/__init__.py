"""hexloom: the exact decoder of hexadecimal text dumps, as the hexloom program
reads them, the encoder of the dumps hexloom-dump writes, their check, and the
rule of the names in them."""

from ._hexloom import Decoded, Decoder, __version__, decode, decode_file, encode, name_refusal
from ._report import Block, CheckReport, Finding, Span, check

__all__ = ["Block", "CheckReport", "Decoded", "Decoder", "Finding", "Span", "__version__",
           "check", "decode", "decode_file", "encode", "name_refusal"]
