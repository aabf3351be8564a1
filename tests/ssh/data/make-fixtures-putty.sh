#!/bin/sh
# Regenerates the PuTTY-format and SSH1 fixtures with puttygen (putty-tools 0.78).
# The passphrase of every encrypted fixture is "correct horse".
set -eu
cd "$(dirname "$0")"
pass=$(mktemp)
trap 'rm -f "$pass"' EXIT
printf 'correct horse' > "$pass"
for type in rsa dsa; do
  bits=2048; [ "$type" = dsa ] && bits=1024
  puttygen -t "$type" -b "$bits" -C "putty $type fixture" --ppk-param version=2 -O private \
    --new-passphrase /dev/null -o "putty-$type.ppk"
  puttygen "putty-$type.ppk" --old-passphrase /dev/null -C "putty $type fixture (protected)" \
    --ppk-param version=2 -O private --new-passphrase "$pass" -o "putty-$type-aes.ppk"
  puttygen "putty-$type.ppk" -O public-openssh -o "putty-$type.pub"
done
puttygen -t rsa1 -b 1024 -C "ssh1 fixture" --new-passphrase /dev/null -o ssh1-rsa.key
puttygen ssh1-rsa.key -C "ssh1 fixture (protected)" --new-passphrase "$pass" -o ssh1-rsa-3des.key
puttygen ssh1-rsa.key -O public -o ssh1-rsa.pub
# The plain SSH1 key under the ciphers puttygen no longer writes (IDEA-CBC, RC4, Blowfish-CBC,
# keyed with MD5 of the passphrase, zero IV), encrypted with python3-cryptography.
python3 - <<'PY'
import hashlib, struct
from cryptography.hazmat.primitives.ciphers import Cipher, modes
from cryptography.hazmat.decrepit.ciphers.algorithms import ARC4, IDEA, Blowfish
data = open("ssh1-rsa.key", "rb").read()
pos = 32 + 10
for _ in range(2):  # n, e
    pos += 2 + (struct.unpack(">H", data[pos:pos + 2])[0] + 7) // 8
pos += 4 + struct.unpack(">I", data[pos:pos + 4])[0]  # comment
key = hashlib.md5(b"correct horse").digest()
for number, name, cipher in ((1, "idea", Cipher(IDEA(key), modes.CBC(bytes(8)))),
                             (4, "rc4", Cipher(ARC4(key), None)),
                             (6, "blowfish", Cipher(Blowfish(key), modes.CBC(bytes(8))))):
    enc = cipher.encryptor()
    out = data[:33] + bytes([number]) + data[34:pos] + enc.update(data[pos:]) + enc.finalize()
    open("ssh1-rsa-%s.key" % name, "wb").write(out)
PY
