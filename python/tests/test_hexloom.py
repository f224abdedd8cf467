"""The Python module against the program: every fixture decodes to its bytes
and name, pieces of random sizes give what one piece gives, encode round-trips
and checks whole, and bad arguments raise Python's usual exceptions."""
import io
import pathlib
import random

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
        assert decoded.data == expected.read_bytes()
        assert decoded.name == name
        assert not decoded.name_cut
    with dump.open("rb") as source:
        assert hexloom.decode_file(source).data == expected.read_bytes()
    with dump.open("rb") as source:
        written = io.BytesIO()
        decoded = hexloom.decode_file(source, written)
        assert written.getvalue() == expected.read_bytes() and decoded.name == name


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
    assert report["verdict"] == "whole" and report["status"] == 0
    assert report["bytes"] == len(data)


def test_check_reports_what_was_lost():
    dump = hexloom.encode(bytes(range(100)), "s.bin")
    cut = hexloom.check(dump[:dump.index(b"20 21")])
    assert cut["verdict"] == "not_whole" and cut["declared_bytes"] == 100 and cut["bytes"] == 32
    quoted = hexloom.check(b"".join(b"> " + line for line in dump.splitlines(True)))
    assert quoted["header"] == "missing"
    assert quoted["spans"][0][:4] == (3, 11, 1, "line") and quoted["spans"][0][4] == b">"
    od = hexloom.check(b"Filename:x\nx\ny\n0000000 41 42\n0000002\n")
    assert od["forms"] == ["od_offsets"] and od["status"] == 1


def test_name_refusal():
    assert hexloom.name_refusal("ok.bin") is None
    assert hexloom.name_refusal("../x") == "a dump name cannot have a .. component"
    assert hexloom.name_refusal(b"x*y", "posix") is None
    assert hexloom.name_refusal("x*y", "windows") == "a dump name cannot hold '*' on Windows"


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
])
def test_bad_arguments_raise(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_a_closed_file_raises():
    source = io.BytesIO(b"Filename:x\nx\ny\n41\n")
    source.close()
    with pytest.raises(ValueError):
        hexloom.decode_file(source)


def test_version():
    assert hexloom.__version__.count(".") == 2
