#!/usr/bin/env python3
"""Prints the RC4 keystreams that TRandom must produce, computed with plain RC4 over the
expanded key (each seed byte gives itself shifted right by 0, 1, 2 and 3 bits; the seed
repeats until 256 key bytes are formed)."""


def expand(seed):
    return bytes((seed[(i // 4) % len(seed)] >> (i % 4)) & 0xFF for i in range(256))


def ksa(S, key):
    j = 0
    for i in range(256):
        j = (j + S[i] + key[i]) % 256
        S[i], S[j] = S[j], S[i]


def prga(S, i, j, n):
    out = bytearray()
    for _ in range(n):
        i = (i + 1) % 256
        j = (j + S[i]) % 256
        S[i], S[j] = S[j], S[i]
        out.append(S[(S[i] + S[j]) % 256])
    return bytes(out), i, j


def keystream(seed, n):
    S = list(range(256))
    ksa(S, expand(seed))
    return prga(S, 0, 0, n)[0]


# TRandom(0x12345678): the seed is the value's 4 little-endian bytes.
print('time-seed', keystream(bytes.fromhex('78563412'), 48).hex())
# Randomize with one byte.
print('one-byte', keystream(b'\xa5', 48).hex())
# Randomize with 80 bytes 0..79: only the first 64 reach the key.
print('long-seed', keystream(bytes(range(80)), 48).hex())
# Randomize(b'abc'), draw 10 bytes, Seed(b'\x01\x02'), draw 32: the seed permutes the
# current state further and restarts both indices.
S = list(range(256))
ksa(S, expand(b'abc'))
first, _, _ = prga(S, 0, 0, 10)
ksa(S, expand(b'\x01\x02'))
print('reseeded', first.hex() + prga(S, 0, 0, 32)[0].hex())
