"""The Python module against the program: every fixture decodes to its bytes
and name, pieces of random sizes give what one piece gives, encode round-trips
and checks whole, bad arguments raise Python's usual exceptions, and files
that read or write short or give back nonsense are handled as io handles them."""
import importlib.util
import io
import os
import pathlib
import random
import subprocess
import sys
import tarfile

import pytest

import hexloom

PROJECT = pathlib.Path(__file__).resolve().parents[2]
FIXTURES = [
    (PROJECT / "tests/fixtures/canonical-crlf.dump", PROJECT / "tests/fixtures/canonical-crlf.bin",
     b"canonical-crlf.bin"),
    (PROJECT / "tests/fixtures/syntax.dump", PROJECT / "tests/fixtures/syntax.bin", b"syntax.bin"),
    (PROJECT / "examples/hello.dump", PROJECT / "examples/hello.txt", b"hello.txt"),
]


@pytest.mark.parametrize("dump,expected,name", FIXTURES)
def test_fixtures_give_the_programs_bytes_and_name(dump, expected, name):
    text = dump.read_bytes()
    for given in (text, bytearray(text), memoryview(text)):
        decoded = hexloom.decode(given)
        assert decoded.data == expected.read_bytes() and decoded.size == len(decoded.data)
        assert decoded.name == name
        assert not decoded.name_cut
    with dump.open("rb") as source:
        assert hexloom.decode_file(source).data == expected.read_bytes()
    with dump.open("rb") as source:
        written = io.BytesIO()
        decoded = hexloom.decode_file(source, written)
        assert written.getvalue() == expected.read_bytes() and decoded.name == name
        # The count of what was written, the data being empty.
        assert decoded.data == b"" and decoded.size == len(expected.read_bytes())


@pytest.mark.parametrize("dump,expected,name", FIXTURES)
def test_decode_into_writes_what_decode_gives_and_nothing_past_it(dump, expected, name):
    text = dump.read_bytes()
    size = len(expected.read_bytes())
    exact = bytearray(size)
    assert hexloom.decode_into(text, exact) == size and exact == expected.read_bytes()
    # Into the middle of a larger buffer, through a memoryview: the bytes
    # around it stay as they were.
    room = bytearray(b"\xaa" * (len(text) // 2 + 20))
    assert hexloom.decode_into(bytearray(text), memoryview(room)[10:]) == size
    assert room[10:10 + size] == expected.read_bytes()
    assert room[:10] + room[10 + size:] == b"\xaa" * (len(room) - size)


@pytest.mark.parametrize("size", [0, 1, 3])
def test_decode_into_a_buffer_too_small_says_how_many_bytes_the_text_gives(size):
    room = bytearray(b"." * size)
    with pytest.raises(ValueError, match=f"gives 4 bytes, more than buffer's {size}"):
        hexloom.decode_into(b"41 42\n43 44\n", room, data_lines=True)
    assert room == b"ABCD"[:size]


@pytest.mark.parametrize("text,data_lines,data,name,cut", [
    ("Filename:a.bin\nx\ny\n41 42\r\n-1 0x43\n", False, b"AB\xffC", b"a.bin", False),
    ("41 zz 42\n43", True, b"AC", None, False),
    ("41 42\n43\n44 45\n", False, b"DE", None, False),
    ("Filename:" + "n" * 80 + "\nx\ny\n41\n", False, b"A", b"n" * 79, True),
    ("", False, b"", None, False),
])
def test_texts(text, data_lines, data, name, cut):
    decoded = hexloom.decode(text, data_lines=data_lines)
    assert decoded.data == data
    assert decoded.name == name
    assert decoded.name_cut == cut


@pytest.mark.parametrize("dump,expected,name", FIXTURES)
def test_pieces_give_what_one_piece_gives(dump, expected, name):
    text = dump.read_bytes()
    chooser = random.Random(len(text))
    for most in (1, 7, 300, 70000):
        decoder = hexloom.Decoder()
        got = b""
        at = 0
        while at < len(text):
            size = chooser.randint(1, most)
            got += decoder.feed(text[at:at + size])
            at += size
        got += decoder.finish()
        assert got == expected.read_bytes()
        assert decoder.name == name


@pytest.mark.parametrize("data", [b"", b"\x00", bytes(range(256)) * 37, b"\xff" * 100001])
@pytest.mark.parametrize("crlf", [False, True])
def test_encode_round_trips(data, crlf):
    dump = hexloom.encode(data, "r.bin", crlf=crlf)
    assert dump.startswith(b"Filename:r.bin\r\n" if crlf else b"Filename:r.bin\n")
    decoded = hexloom.decode(dump)
    assert decoded.data == data and decoded.name == b"r.bin"
    report = hexloom.check(dump)
    assert report.verdict == "whole" and report.status == 0
    assert report["bytes"] == len(data)  # as the dict before 1.6 read


def test_check_reports_what_was_lost():
    dump = hexloom.encode(bytes(range(100)), "s.bin")
    cut = hexloom.check(dump[:dump.index(b"20 21")])
    assert cut.verdict == "not_whole" and cut.declared_bytes == 100 and cut.bytes == 32
    assert cut.findings == (hexloom.Finding("cut_short", 0),)
    quoted = hexloom.check(b"".join(b"> " + line for line in dump.splitlines(True)))
    assert quoted.header == "missing" and quoted.transits == ("mail_quotes",)
    assert quoted.spans[0] == hexloom.Span(3, 11, 1, "line", b">")
    od = hexloom.check(b"Filename:x\nx\ny\n0000000 41 42\n0000002\n")
    assert od.forms == ("od_offsets",) and od.status == 1
    hand_made = hexloom.check(b"Filename:x\nmade by hand\n--\n41 42\n")
    assert hand_made.verdict == "unconfirmed" and hand_made.status == 2
    with pytest.raises(KeyError):
        hand_made["no such field"]


def test_check_finds_the_digit_that_mends_a_block():
    dump = bytearray(hexloom.encode(bytes(range(256)) * 20, "b.bin"))
    at = dump.index(b"7F", 5000)
    dump[at] = ord("3")
    report = hexloom.check(bytes(dump))
    assert report.blocks == 1 and report.bad_block_count == 1 and report.verdict == "not_whole"
    block = report.bad_blocks[0]
    assert (block.fault, block.first_byte, block.last_byte) == ("damaged", 0, 4095)
    line = dump.count(b"\n", 0, at) + 1
    column = at - dump.rindex(b"\n", 0, at)
    assert block.mend == (line, column, "3", "7")


def test_name_refusal():
    assert hexloom.name_refusal("ok.bin") is None
    assert hexloom.name_refusal("../x") == "a dump name cannot have a .. component"
    assert hexloom.name_refusal(b"x*y", "posix") is None
    assert hexloom.name_refusal("x*y", "windows") == "a dump name cannot hold '*' on Windows"


OVERLAPPING = bytearray(b"41 42 43")


@pytest.mark.parametrize("call,error,words", [
    (lambda: hexloom.decode(12), TypeError, "must be bytes"),
    (lambda: hexloom.decode("é"), ValueError, "beyond ASCII"),
    (lambda: hexloom.Decoder().feed(None), TypeError, "must be bytes"),
    (lambda: hexloom.encode(b"x", "a\0b"), ValueError, "NUL"),
    (lambda: hexloom.encode(b"x", ""), ValueError, "cannot be empty"),
    (lambda: hexloom.encode(b"x", "a b"), ValueError, "white space"),
    (lambda: hexloom.encode(b"x", 3), TypeError, "name must be"),
    (lambda: hexloom.encode("text", "a"), TypeError, "must be bytes"),
    (lambda: hexloom.name_refusal("x", "dos"), ValueError, "rules must be"),
    (lambda: hexloom.decode_file(b"not a file"), TypeError, "readinto"),
    (lambda: hexloom.check([]), TypeError, "must be bytes"),
    (lambda: hexloom.decode_into(b"41", b"xx"), TypeError, "buffer must be a writable"),
    (lambda: hexloom.decode_into(b"41", memoryview(b"xx")), TypeError, "writable"),
    (lambda: hexloom.decode_into(b"41", memoryview(bytearray(8))[::2]), TypeError,
     "C-contiguous"),
    (lambda: hexloom.decode_into(b"41", "xx"), TypeError, "not str"),
    (lambda: hexloom.decode_into(12, bytearray(2)), TypeError, "data must be bytes"),
    (lambda: hexloom.decode_into(OVERLAPPING, memoryview(OVERLAPPING)[3:]), ValueError,
     "overlaps"),
])
def test_bad_arguments_raise(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_a_closed_file_raises():
    source = io.BytesIO(b"Filename:x\nx\ny\n41\n")
    source.close()
    with pytest.raises(ValueError):
        hexloom.decode_file(source)


FLAGGED = [
    pytest.param(lambda flag: hexloom.decode(b"41", data_lines=flag), id="decode"),
    pytest.param(lambda flag: hexloom.decode_into(b"41", bytearray(1), data_lines=flag),
                 id="decode_into"),
    pytest.param(lambda flag: hexloom.Decoder(data_lines=flag), id="Decoder"),
    pytest.param(lambda flag: hexloom.decode_file(io.BytesIO(b"41"), data_lines=flag),
                 id="decode_file"),
    pytest.param(lambda flag: hexloom.encode(b"x", "a", crlf=flag), id="encode"),
]


@pytest.mark.parametrize("call", FLAGGED)
@pytest.mark.parametrize("flag", [2, None, 0, 1.0])
def test_flags_are_true_or_false_only(call, flag):
    call(True)
    call(False)
    with pytest.raises(TypeError, match="must be True or False, not " + type(flag).__name__):
        call(flag)


def dump_of(size):
    data = random.Random(size).randbytes(size)
    return data, hexloom.encode(data, "w.bin")


class Trickle:
    """A raw file that takes at most `most` bytes a call."""

    def __init__(self, most):
        self.most = most
        self.taken = bytearray()

    def write(self, piece):
        took = bytes(piece[:self.most])
        self.taken += took
        return len(took)


@pytest.mark.parametrize("most", [1, 4099, 1 << 16])
def test_short_writes_are_written_again(most):
    data, dump = dump_of(100003)
    destination = Trickle(most)
    hexloom.decode_file(io.BytesIO(dump), destination)
    assert destination.taken == data


def test_a_file_larger_than_its_buffers_decodes_whole():
    data, dump = dump_of(3200000)
    assert hexloom.decode_file(io.BytesIO(dump)).data == data
    written = io.BytesIO()
    assert hexloom.decode_file(io.BytesIO(dump), written).size == len(data)
    assert written.getvalue() == data


def test_a_writer_that_keeps_what_it_is_given():
    data, dump = dump_of(3200000)
    views, copies = [], []

    class Keeps:
        def write(self, piece):
            views.append(piece)
            copies.append(piece[:])  # a view of its own, past the call
            return len(piece)

    hexloom.decode_file(io.BytesIO(dump), Keeps())
    assert len(views) > 2
    # The view given is released once write() returns, never filled again
    # under a writer that kept it ...
    with pytest.raises(ValueError, match="released"):
        bytes(views[0])
    # ... and a view the writer made of it keeps its bytes: the next piece
    # goes to another buffer.
    assert b"".join(copies) == data


class Answers(io.RawIOBase):
    """A raw file whose write() gives back what the next of answers makes of
    its piece, and once they are spent, the whole length."""

    def __init__(self, *answers):
        self.answers = list(answers)

    def write(self, piece):
        return self.answers.pop(0)(piece) if self.answers else len(piece)


@pytest.mark.parametrize("answers,error,words", [
    pytest.param([lambda piece: None], BlockingIOError, "without blocking", id="None"),
    pytest.param([lambda piece: -1], OSError, "invalid length -1 ", id="-1"),
    pytest.param([lambda piece: -2 ** 70], OSError, "invalid length -1180591620717411303424 ",
                 id="-2**70"),
    pytest.param([lambda piece: len(piece) + 1], OSError,
                 "invalid length 100004 .*between 0 and 100003", id="one more"),
    pytest.param([lambda piece: 2 ** 62], OSError, "invalid length 4611686018427387904 ",
                 id="2**62"),
    pytest.param([lambda piece: 2 ** 70], OSError, "invalid length 1180591620717411303424 ",
                 id="2**70"),
    pytest.param([lambda piece: "3"], OSError, "invalid length '3' ", id="str"),
    pytest.param([lambda piece: 3.0], OSError, "invalid length 3.0 ", id="float"),
    pytest.param([lambda piece: 0], OSError, "took none of 100003 bytes", id="0"),
    pytest.param([lambda piece: 10, lambda piece: len(piece) + 1], OSError,
                 "between 0 and 99993", id="one more of the rest"),
])
def test_what_write_gives_back_is_checked(answers, error, words):
    _, dump = dump_of(100003)
    with pytest.raises(error, match=words):
        hexloom.decode_file(io.BytesIO(dump), Answers(*answers))


def test_a_writer_that_is_no_raw_file_may_give_back_none():
    data, dump = dump_of(100003)
    taken = bytearray()

    class Appends:
        def write(self, piece):
            taken.extend(piece)

    hexloom.decode_file(io.BytesIO(dump), Appends())
    assert taken == data


@pytest.mark.skipif(os.name == "nt", reason="a POSIX non-blocking pipe")
def test_a_full_non_blocking_pipe_raises_with_the_count_it_took():
    data, dump = dump_of(3200000)
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    with open(read_end, "rb", buffering=0) as reader:
        with open(write_end, "wb", buffering=0) as writer:
            with pytest.raises(BlockingIOError) as raised:
                hexloom.decode_file(io.BytesIO(dump), writer)
        arrived = reader.readall()
    assert 0 < raised.value.characters_written == len(arrived) < len(data)
    assert data.startswith(arrived)


class Reads:
    """A raw file that reads text in one call, then gives back count(b)
    in place of the length it read."""

    def __init__(self, text, count):
        self.text, self.count = text, count

    def readinto(self, b):
        if self.text is None:
            return 0
        b[:len(self.text)] = self.text
        self.text = None
        return self.count(b)


@pytest.mark.parametrize("count,words", [
    pytest.param(lambda b: len(b) + 1000, "invalid length 1049576 .*between 0 and 1048576",
                 id="1000 more"),
    pytest.param(lambda b: 2 ** 62, "invalid length 4611686018427387904 ", id="2**62"),
    pytest.param(lambda b: 2 ** 70, "invalid length 1180591620717411303424 ", id="2**70"),
    pytest.param(lambda b: -1, "invalid length -1 ", id="-1"),
    pytest.param(lambda b: "3", "invalid length '3' ", id="str"),
    pytest.param(lambda b: 1.5, "invalid length 1.5 ", id="float"),
])
def test_what_readinto_gives_back_is_checked(count, words):
    with pytest.raises(OSError, match=words):
        hexloom.decode_file(Reads(b"Filename:x\nx\ny\n41\n", count))


def test_version():
    import importlib.metadata
    assert hexloom.__version__.count(".") == 2
    # The library's and the package's, both from CMakeLists.txt's project().
    assert hexloom.__version__ == importlib.metadata.version("hexloom")


def test_signatures_as_the_standard_library_gives_them():
    import inspect
    assert list(inspect.signature(hexloom.decode).parameters) == ["data", "data_lines"]
    assert list(inspect.signature(hexloom.encode).parameters) == ["data", "name", "crlf"]
    assert list(inspect.signature(hexloom.decode_into).parameters) == [
        "data", "buffer", "data_lines"]
    assert list(inspect.signature(hexloom.decode_file).parameters) == [
        "source", "destination", "data_lines"]
    assert list(inspect.signature(hexloom.Decoder).parameters) == ["data_lines"]
    assert list(inspect.signature(hexloom.Encoder).parameters) == ["name", "crlf", "size"]
    assert list(inspect.signature(hexloom.check).parameters) == ["data"]


def test_decoder_refuses_pieces_after_finish():
    decoder = hexloom.Decoder()
    assert decoder.feed(b"Filename:x\nx\ny\n41\n") + decoder.finish() == b"A"
    for call in (lambda: decoder.feed(b"42\n"), decoder.flush, decoder.finish):
        with pytest.raises(ValueError, match="after finish"):
            call()


def test_decoded_compares_and_pickles():
    import pickle
    a = hexloom.decode(b"Filename:x\nx\ny\n41 42\n")
    b = hexloom.decode(b"Filename:x\nother\nlines\n41 42\n")
    assert a == b and a != hexloom.decode(b"Filename:y\nx\ny\n41 42\n")
    assert a != hexloom.decode(b"41 42\n", data_lines=True) and a != "x"
    again = pickle.loads(pickle.dumps(a))
    assert again == a and again.data == b"AB" and again.name == b"x"


def test_check_file_gives_what_check_gives_in_constant_memory():
    import io
    dump = bytearray(hexloom.encode(bytes(range(256)) * 5000, "f.bin"))
    dump[dump.index(b"7F", 900000)] = ord("3")
    whole = hexloom.check(bytes(dump))
    assert whole.bad_block_count == 1 and whole.bad_blocks[0].mend is not None
    assert hexloom.check_file(io.BytesIO(bytes(dump))) == whole
    with pytest.raises(TypeError, match="readinto"):
        hexloom.check_file(b"Filename:x\n")


@pytest.mark.parametrize("crlf", [False, True])
def test_encoder_writes_what_encode_writes(crlf):
    data = bytes(range(256)) * 40 + b"tail"
    encoder = hexloom.Encoder("e.bin", crlf=crlf, size=len(data))
    text = b"".join(encoder.feed(data[at:at + 999]) for at in range(0, len(data), 999))
    text += encoder.finish()
    assert text == hexloom.encode(data, "e.bin", crlf=crlf)
    with pytest.raises(ValueError, match="after finish"):
        encoder.feed(b"x")


@pytest.mark.parametrize("make,error", [
    (lambda: hexloom.Encoder("../x"), "component"),
    (lambda: hexloom.Encoder("s.bin", size=3).finish(), "size"),
    (lambda: hexloom.Encoder("s.bin", size=1).feed(b"ab"), "size"),
])
def test_encoder_refusals(make, error):
    with pytest.raises(ValueError, match=error):
        make()


SETUP = PROJECT / "python/setup.py"
needs_setup = pytest.mark.skipif(
    not SETUP.is_file() or importlib.util.find_spec("setuptools") is None,
    reason="needs the project's python/setup.py and setuptools")


def run_setup(*arguments, hide=()):
    """python/setup.py with arguments, in a Python that cannot import the
    modules named in hide."""
    code = ("import runpy, sys\n"
            f"sys.modules.update(dict.fromkeys({list(hide)!r}))\n"
            f"sys.argv = ['setup.py', *{list(arguments)!r}]\n"
            "runpy.run_path('setup.py', run_name='__main__')\n")
    return subprocess.run([sys.executable, "-c", code], cwd=SETUP.parent,
                          capture_output=True, text=True)


def tree_of(folder):
    return sorted(str(path.relative_to(folder)) for path in folder.rglob("*")
                  if not {"__pycache__", ".pytest_cache"} & set(path.parts))


@needs_setup
def test_a_build_without_pybind11_says_what_works():
    run = run_setup("build_ext", hide=["pybind11"])
    assert run.returncode != 0
    assert "cannot import" in run.stderr and "pybind11" in run.stderr
    assert "python3-pybind11" in run.stderr and "--no-build-isolation" in run.stderr


@needs_setup
def test_the_source_distribution_holds_what_the_build_reads(tmp_path):
    before = tree_of(SETUP.parent)
    run = run_setup("-q", "sdist", "--dist-dir", str(tmp_path))
    assert run.returncode == 0, run.stderr
    with tarfile.open(next(tmp_path.glob("hexloom-*.tar.gz"))) as sdist:
        names = {name.split("/", 1)[1] for name in sdist.getnames() if "/" in name}
    for part in ["setup.py", "pyproject.toml", "CMakeLists.txt", "LICENSE", "PKG-INFO",
                 "hexloom/_hexloom.cpp", "hexloom/__init__.pyi", "project/CMakeLists.txt",
                 "project/LICENSE", "project/include/hexloom/hexloom.hpp",
                 "project/cmake/library/version.h.in", "project/src/library/api.cpp"]:
        assert part in names
    # Every source the library's CMakeLists.txt can name, and nothing of the
    # project's tests, benchmarks or documents.
    sources = {str(path.relative_to(PROJECT)) for path in (PROJECT / "src").rglob("*")}
    assert {"project/" + name for name in sources} <= names
    assert not [name for name in names if name.split("/")[:2] in (
        ["project", "tests"], ["project", "bench"], ["project", "doc"], ["tests"])]
    # The build wrote nothing into the source tree.
    assert tree_of(SETUP.parent) == before


def test_repair_reads_other_forms_and_undoes_transit():
    xxd = "00000000: 4142 43                                  ABC\n"
    dump, report = hexloom.repair(xxd, "x.bin")
    assert hexloom.decode(dump).data == b"ABC"
    assert (report.form, report.status, report.proven) == ("xxd", 0, True)
    quoted = hexloom.encode(b"AB", "q.bin").replace(b"\n", b"\n> ")
    dump, report = hexloom.repair(b"> " + quoted)
    assert hexloom.decode(dump).name == b"q.bin"
    assert report.status == 0 and report.undone == ["mail quotes before the lines"]
    dump, report = hexloom.repair(" 4241\n", "w.bin", endian="big")
    assert hexloom.decode(dump).data == b"\x42\x41" and report.status == 2
    dump, report = hexloom.repair("no dump here\n", "n.bin")
    assert dump == b"" and report.form == "none" and report.status == 1
    with pytest.raises(ValueError):
        hexloom.repair(xxd, "../x")
    with pytest.raises(ValueError):
        hexloom.repair(xxd, "x.bin", endian="middle")
