"""hexloom.repair(): a dump as it arrives, in whatever form, made whole."""

from dataclasses import dataclass, field
from typing import List, Optional, Tuple, Union

from . import _hexloom


@dataclass(frozen=True)
class RepairReport:
    """What repair() recognised, undid and proved of a text."""
    form: str  # "hexloom", "od", "hexdump_text", "xxd", ..., "none"
    form_text: str
    undone: List[str]
    name: str
    name_from: str
    bytes: int
    crc32: int
    status: int  # 0 every byte proven, 1 some not recovered, 2 nothing proves them
    proof: str
    problems: List[Tuple[int, int, str]]  # first line, last line, what
    problem_count: int
    notes: List[str] = field(default_factory=list)
    next_dump_line: int = 0  # where a further dump starts, 0 for none

    @property
    def proven(self) -> bool:
        return self.status == 0


def repair(data: Union[bytes, bytearray, memoryview, str], name: Optional[str] = None,
           *, endian: str = "native") -> Tuple[bytes, RepairReport]:
    """A text in hexloom-dump's form or another tool's (od, hexdump, xxd,
    bare hex, a C array, gdb's x/xb, Format-Hex, a debugger's db), with what
    mail, chat and editors do to a text undone: hexloom-dump's dump of its
    bytes, named name (else as the text names them), and the report.  A str
    is taken as UTF-8; endian ("native", "little", "big") is the byte order
    of numbers wider than a byte.  The dump is empty where no name is had."""
    if isinstance(data, str):
        data = data.encode("utf-8")
    dump, report = _hexloom._repair(data, name, endian)
    return dump, RepairReport(**report)
