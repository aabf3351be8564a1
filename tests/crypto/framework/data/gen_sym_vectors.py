#!/usr/bin/env python3
# Expected CBC and CTR outputs of the built-in ciphers, computed independently with
# python3-cryptography (ECB as the block oracle, the modes written out here) and printed
# as the C++ table rows of SymTestSupport.h.
import warnings

warnings.simplefilter("ignore")
from cryptography.hazmat.decrepit.ciphers import algorithms as old
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def ecb(algorithm):
    return Cipher(algorithm, modes.ECB()).encryptor()


def cbc(algorithm, iv, data):
    enc = ecb(algorithm)
    out, prev, n = b"", iv, len(iv)
    for i in range(0, len(data), n):
        prev = enc.update(bytes(a ^ b for a, b in zip(data[i:i + n], prev)))
        out += prev
    return out


def ctr(algorithm, iv, data):
    enc = ecb(algorithm)
    n, counter, out = len(iv), int.from_bytes(iv, "big"), b""
    for i in range(0, len(data), n):
        stream = enc.update(counter.to_bytes(n, "big"))
        out += bytes(a ^ b for a, b in zip(data[i:i + n], stream))
        counter = (counter + 1) % (1 << (8 * n))
    return out


def pattern(size, seed):
    return bytes((seed * 31 + 7 * i) & 0xFF for i in range(size))


ciphers = [
    ("ALG_CIPHER_3DES", old.TripleDES, 24, 8),
    ("ALG_CIPHER_BLOWFISH", old.Blowfish, 16, 8),
    ("ALG_CIPHER_BLOWFISH", old.Blowfish, 56, 8),
    ("ALG_CIPHER_CAST128", old.CAST5, 16, 8),
    ("ALG_CIPHER_IDEA", old.IDEA, 16, 8),
    ("ALG_CIPHER_AES256", algorithms.AES, 32, 16),
]
for seed, (name, cls, key_len, block) in enumerate(ciphers, 1):
    key, iv = pattern(key_len, seed), pattern(block, seed + 100)
    # The counter starts just below a carry out of the low bytes.
    ctr_iv = iv[:-2] + b"\xff\xfe"
    plain = pattern(5 * block, seed + 200)
    print(f'    {{{name}, "{key.hex()}", "{iv.hex()}", "{plain.hex()}",\n'
          f'     "{cbc(cls(key), iv, plain).hex()}",\n'
          f'     "{ctr_iv.hex()}", "{ctr(cls(key), ctr_iv, plain[:-3]).hex()}"}},')

# RC4 with the first 1536 keystream bytes discarded (RFC 4345).
key, plain = pattern(16, 9), pattern(40, 10)
enc = Cipher(old.ARC4(key), mode=None).encryptor()
enc.update(bytes(1536))
print(f'RC4 "{key.hex()}" "{plain.hex()}" "{enc.update(plain).hex()}"')

# AES-128-CTR across a carry through all 128 counter bits.
key, iv, plain = pattern(16, 11), b"\xff" * 15 + b"\xfe", pattern(64, 12)
print(f'WRAP "{key.hex()}" "{iv.hex()}" "{plain.hex()}" "{ctr(algorithms.AES(key), iv, plain).hex()}"')

# Blowfish-CTR across a carry through all 64 counter bits.
key, iv, plain = bytes(range(1, 17)), b"\xff" * 7 + b"\xfe", bytes((5 * i + 3) & 0xFF for i in range(29))
print(f'WRAP8 "{key.hex()}" "{iv.hex()}" "{plain.hex()}" "{ctr(old.Blowfish(key), iv, plain).hex()}"')
