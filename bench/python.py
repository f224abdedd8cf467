"""The Python module beside Python's own: hexloom.decode and hexloom.decode_into
(into one buffer, used again each round) on a canonical dump of MB held in
memory, against bytes.fromhex on the same numbers (pairs with their blanks and
line ends) and binascii.unhexlify (the pairs alone); hexloom.decode_file of the
dump as a file, into memory and to a writer that keeps nothing; hexloom.encode
against binascii.hexlify on the same bytes.  The best of ROUNDS, in turn.
    python3 bench/python.py [MB] [ROUNDS]    (hexloom installed: pip install ./python)
"""
import binascii
import io
import os
import sys
import time

import hexloom

mb = int(sys.argv[1]) if len(sys.argv) > 1 else 100
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
count = mb * 1_000_000 // 3
data = os.urandom(count)
dump = hexloom.encode(data, "bench.bin")
# The numbers alone: not the header, nor the block lines and the last line.
body = b"".join(line for line in dump.split(b"\n\n", 1)[1].splitlines(True)
                if not line.startswith(b"#"))
pairs = body.replace(b" ", b"").replace(b"\n", b"")
body_text = body.decode("ascii")  # bytes.fromhex takes a str
buffer = bytearray(count)


class Discards:
    def write(self, piece):
        return len(piece)


runs = {
    "hexloom.decode": lambda: hexloom.decode(dump),
    "hexloom.decode_into": lambda: hexloom.decode_into(dump, buffer),
    "bytes.fromhex": lambda: bytes.fromhex(body_text),
    "binascii.unhexlify": lambda: binascii.unhexlify(pairs),
    "decode_file (memory)": lambda: hexloom.decode_file(io.BytesIO(dump)),
    "decode_file (discards)": lambda: hexloom.decode_file(io.BytesIO(dump), Discards()),
    "hexloom.encode": lambda: hexloom.encode(data, "bench.bin"),
    "binascii.hexlify": lambda: binascii.hexlify(data),
    "binascii.hexlify(sep)": lambda: binascii.hexlify(data, " "),
}
best = {name: float("inf") for name in runs}
for _ in range(rounds):
    for name, run in runs.items():
        start = time.perf_counter()
        run()
        best[name] = min(best[name], time.perf_counter() - start)
assert hexloom.decode(dump).data == data == bytes.fromhex(body_text)
assert hexloom.decode_into(dump, buffer) == count and buffer == data
print(f"{len(dump) / 1e6:.0f} MB of dump text, {count / 1e6:.0f} MB of bytes, best of {rounds}")
for name, seconds in best.items():
    print(f"{name:24} {seconds * 1000:8.1f} ms")
for name in ("hexloom.decode", "hexloom.decode_into"):
    print(f"{name} over bytes.fromhex: {best['bytes.fromhex'] / best[name]:.1f} times as fast")
print(f"encode over binascii.hexlify: {best['binascii.hexlify'] / best['hexloom.encode']:.2f} times as fast")
