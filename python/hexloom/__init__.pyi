from typing import Any, BinaryIO, Literal, Optional, Tuple, Union

Text = Union[bytes, bytearray, memoryview, str]

__version__: str

class Decoded:
    @property
    def data(self) -> bytes: ...
    @property
    def name(self) -> Optional[bytes]: ...
    @property
    def name_cut(self) -> bool: ...

class Decoder:
    def __init__(self, *, data_lines: bool = ...) -> None: ...
    def feed(self, piece: Text) -> bytes: ...
    def flush(self) -> bytes: ...
    def finish(self) -> bytes: ...
    @property
    def name(self) -> Optional[bytes]: ...
    @property
    def name_cut(self) -> bool: ...

def decode(data: Text, *, data_lines: bool = ...) -> Decoded: ...
def decode_file(source: BinaryIO, destination: Optional[BinaryIO] = ..., *,
                data_lines: bool = ...) -> Decoded: ...
def encode(data: Union[bytes, bytearray, memoryview], name: Union[str, bytes], *,
           crlf: bool = ...) -> bytes: ...
def name_refusal(name: Union[str, bytes],
                 rules: Literal["this_system", "posix", "windows"] = ...) -> Optional[str]: ...
class Span:
    first_line: int
    last_line: int
    column: int
    what: str
    character: bytes

class Block:
    fault: Literal["damaged", "missing", "out_of_order"]
    first_byte: int
    last_byte: int
    first_line: int
    last_line: int
    bytes: int
    crc32: int
    mend: Optional[Tuple[int, int, str, str]]

class Finding:
    what: str
    line: int

class CheckReport:
    header: Literal["named", "no_name", "missing"]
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
    verdict: Literal["whole", "not_whole", "unconfirmed"]
    status: int
    def __getitem__(self, field: str) -> Any: ...

def check(data: Text) -> CheckReport: ...
