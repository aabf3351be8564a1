#!/bin/sh
# Regenerates the SSH key-file fixtures with the real tools (ssh-keygen, openssl).
# Passphrase of the encrypted files: "fixture pass".
set -eu
cd "$(dirname "$0")"
PASS="fixture pass"
rm -f rsa-pem* dsa-pem* *-rfc4716.pub *-pkcs8*.txt

ssh-keygen -q -t rsa -b 2048 -m PEM -N '' -C 'rsa fixture' -f rsa-pem
ssh-keygen -q -t dsa -m PEM -N '' -C 'dsa fixture' -f dsa-pem
# The same keys under a passphrase (ssh-keygen encrypts PEM keys with AES-128-CBC).
for k in rsa dsa; do
  cp $k-pem $k-pem-pass
  ssh-keygen -q -p -m PEM -N "$PASS" -P '' -f $k-pem-pass
  ssh-keygen -e -f $k-pem.pub > $k-rfc4716.pub
done

# PKCS#8 DER bodies inside the IETF private-key armour.
armour() {
  printf -- '---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\n'
  base64 -w 64
  printf -- '---- END SSH2 ENCRYPTED PRIVATE KEY ----\n'
}
for k in rsa dsa; do
  openssl pkcs8 -topk8 -nocrypt -outform DER -in $k-pem | armour > $k-pkcs8.txt
  openssl pkcs8 -topk8 -v2 aes-256-cbc -v2prf hmacWithSHA1 -passout "pass:$PASS" -outform DER -in $k-pem \
    | armour > $k-pkcs8-aes.txt
done
# PBKDF2 with HMAC-SHA256, which the key loader does not support.
openssl pkcs8 -topk8 -v2 aes-256-cbc -passout "pass:$PASS" -outform DER -in rsa-pem | armour > rsa-pkcs8-sha256.txt
