#!/bin/sh
# Self-signed certificates (DER) with RSA and DSA subject keys, and the subject keys' numbers
# as openssl prints them, for the certificate reader's tests.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/rsa.key" -subj "/CN=corvane rsa" -days 3650 \
  -outform DER -out rsa-cert.der
openssl dsaparam -out "$tmp/dsa.param" 1024
openssl req -x509 -newkey "dsa:$tmp/dsa.param" -nodes -keyout "$tmp/dsa.key" -subj "/CN=corvane dsa" -days 3650 \
  -sha1 -outform DER -out dsa-cert.der

# Modulus as upper-case hex; DSA y as hex without separators.
openssl x509 -inform DER -in rsa-cert.der -noout -modulus | sed 's/^Modulus=//' > rsa-modulus.txt
openssl pkey -in "$tmp/dsa.key" -noout -text_pub | python3 -c '
import sys, re
text = sys.stdin.read()
block = re.search(r"pub:\s*\n((?:\s+[0-9a-f:]+\n)+)", text).group(1)
print(re.sub(r"[\s:]", "", block).lstrip("0").upper())
' > dsa-y.txt
