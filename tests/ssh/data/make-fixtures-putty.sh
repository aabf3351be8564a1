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
