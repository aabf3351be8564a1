#!/usr/bin/env python3
"""Writes bignum_cases.txt: big-number operands and results computed with Python's integers.

One case per line: an operation name, then its operands and expected results as hexadecimal
(upper case, '-' for negatives). Run from this folder; the output is deterministic.
"""
import math
import random

rng = random.Random(20240611)

# Sizes in bits from one 32-bit word up to beyond 4096 bits.
SIZES = [32, 64, 96, 160, 256, 521, 1024, 2048, 3072, 4096, 4160]
SPECIAL_WORDS = [0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF]


def h(x):
    return ('-' if x < 0 else '') + format(abs(x), 'X')


def rand_bits(bits):
    """A number of exactly `bits` bits, sometimes built from carry-heavy special words."""
    if rng.random() < 0.3:
        words = (bits + 31) // 32
        x = 0
        for _ in range(words):
            x = (x << 32) | (rng.choice(SPECIAL_WORDS) if rng.random() < 0.7 else rng.getrandbits(32))
        x &= (1 << bits) - 1
    else:
        x = rng.getrandbits(bits)
    return x | (1 << (bits - 1))


def signed(x):
    return -x if rng.random() < 0.5 else x


def cases_for(bits, count):
    out = []
    for _ in range(count):
        a, b = signed(rand_bits(bits)), signed(rand_bits(rng.choice([bits, max(32, bits // 2)])))
        out.append(('add', a, b, a + b))
        out.append(('sub', a, b, a - b))
        out.append(('mul', a, b, a * b))
        a, b = rand_bits(bits), rand_bits(rng.randint(1, bits))
        out.append(('divmod', a, b, a // b, a % b))
        a = rand_bits(rng.randint(bits, 2 * bits))
        out.append(('mod', a, b, a % b))
        n = rng.randint(1, 200)
        out.append(('shl', a, n, a << n))
        out.append(('shr', a, n, a >> n))
        m = rand_bits(bits) | 1
        e = rand_bits(bits) if bits <= 2048 or rng.random() < 0.5 else rand_bits(64)
        base = rand_bits(rng.randint(1, bits + 64))
        out.append(('modpow', base, e, m, pow(base, e, m)))
        if bits <= 1024:  # even moduli take the slow path
            me = rand_bits(bits) & ~1
            e2 = rand_bits(min(bits, 256))
            out.append(('modpow', base, e2, me, pow(base, e2, me)))
        a, m = rand_bits(bits), rand_bits(bits)
        while math.gcd(a, m) != 1:
            m += 1
        out.append(('inverse', a, m, pow(a, -1, m)))
        g = rand_bits(rng.randint(1, bits // 2 + 1))
        a, b = g * rand_bits(bits // 2 + 1), g * rand_bits(bits // 2 + 1)
        out.append(('gcd', a, b, math.gcd(a, b)))
    return out


# Hand-picked division cases that exercise the correction steps of long division.
FIXED = [
    ('divmod', 0x7FFFFFFF800000000000000000000000, 0x800000000000000000000001),
    ('divmod', 0xFFFFFFFFFFFFFFFFFFFFFFFF, 0xFFFFFFFF00000001),
    ('divmod', 0x800000000000000000000003, 0x200000000000000000000001),
    ('divmod', 1 << 4095, (1 << 2047) + 1),
    ('divmod', (1 << 4160) - 1, (1 << 4096) - 1),
]

lines = []
for op, a, b in FIXED:
    lines.append(' '.join([op, h(a), h(b), h(a // b), h(a % b)]))
for bits in SIZES:
    for case in cases_for(bits, 3 if bits <= 1024 else 1):
        lines.append(' '.join([case[0]] + [h(v) if isinstance(v, int) else v for v in case[1:]]))

with open('bignum_cases.txt', 'w') as f:
    f.write('\n'.join(lines) + '\n')
