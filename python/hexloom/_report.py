"""The report of hexloom.check(), as typed values."""

from dataclasses import dataclass
from typing import Optional, Tuple

from ._hexloom import _check, _check_file


@dataclass(frozen=True)
class Span:
    """A run of data lines alike whose text gives no byte, from column (in
    bytes, from 1) of each: what ("line", "rest", "past_sixteen",
    "after_nul", "wide_number", "long_run", "after_ctrl_z"), and the
    character where it starts."""
    first_line: int
    last_line: int
    column: int
    what: str
    character: bytes


@dataclass(frozen=True)
class Block:
    """A block of hexloom-dump's (4096 bytes and its block line) that does
    not give what its block line declares: fault "damaged", "missing" or
    "out_of_order", the bytes declared, the lines that hold it, what they
    give, and, where one is found, the one character that mends it:
    (line, column, found, wanted)."""
    fault: str
    first_byte: int
    last_byte: int
    first_line: int
    last_line: int
    bytes: int
    crc32: int
    mend: Optional[Tuple[int, int, str, str]]


@dataclass(frozen=True)
class Finding:
    """What a line around the data shows (line 0 where none): what is one of
    "data_thrown_away", "declaration_thrown_away", "line_ends_lost",
    "names_differ", "header_wrapped", "cut_short", "name_with_folder"."""
    what: str
    line: int


@dataclass(frozen=True)
class CheckReport:
    """What check() finds of a whole dump, as hexloom-dump --check says it.

    header: "named", "no_name" or "missing"; name: the name hexloom takes
    from it (bytes), or None; name_cut: it was longer than 79 bytes;
    name_refusal: why hexloom refuses it, or None.  skipped: the first bytes
    of the two lines thrown away.  bytes, crc32: what the data lines give;
    declared_bytes, declared_crc32: what the dump declares, or None;
    malformed_declaration_line: a declaration not in its form, or 0.
    spans: the first eight runs of ignored text; lines_with_ignored_text and
    data_lines count them all.  forms: other tools' forms recognised.
    blocks: block lines read; bad_blocks: the first eight blocks that fail,
    bad_block_count all of them.  findings: what the lines around the data
    show; transits: what the text met on its way ("crs_alone",
    "line_separators", "mail_quotes", "line_numbers", "byte_order_mark",
    "utf16", "no_break_spaces", "gzip", "base64").  verdict: "whole" (a
    CRC-32 proves the bytes), "not_whole" (something shows a loss) or
    "unconfirmed"; status: hexloom-dump --check's, 0, 1 or 2.

    report["verdict"] reads a field too, as the dict before 1.6 did."""
    header: str
    name: Optional[bytes]
    name_cut: bool
    name_refusal: Optional[str]
    skipped: Tuple[bytes, bytes]
    bytes: int
    crc32: int
    declared_bytes: Optional[int]
    declared_crc32: Optional[int]
    malformed_declaration_line: int
    spans: Tuple[Span, ...]
    lines_with_ignored_text: int
    data_lines: int
    forms: Tuple[str, ...]
    blocks: int
    bad_blocks: Tuple[Block, ...]
    bad_block_count: int
    findings: Tuple[Finding, ...]
    transits: Tuple[str, ...]
    verdict: str
    status: int

    def __getitem__(self, field: str):
        if field not in self.__dataclass_fields__:
            raise KeyError(field)
        return getattr(self, field)


def check(data) -> CheckReport:
    """What hexloom-dump --check reports of a whole dump (bytes, bytearray,
    memoryview or str)."""
    return _typed(_check(data))


def check_file(source) -> CheckReport:
    """The same of a dump read from a binary file (with readinto()), in
    constant memory whatever its size."""
    return _typed(_check_file(source))


def _typed(r) -> CheckReport:
    r["spans"] = tuple(Span(*span) for span in r["spans"])
    r["forms"] = tuple(r["forms"])
    r["bad_blocks"] = tuple(Block(*block) for block in r["bad_blocks"])
    r["findings"] = tuple(Finding(*finding) for finding in r["findings"])
    r["transits"] = tuple(r["transits"])
    return CheckReport(**r)
