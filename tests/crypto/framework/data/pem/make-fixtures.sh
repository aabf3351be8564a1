#!/bin/sh
# Regenerates the key fixtures with the openssl command line tool. Passphrase: "test-pass".
set -e
cd "$(dirname "$0")"
P=pass:test-pass
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa.pem
openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -out dsaparam.pem
openssl genpkey -paramfile dsaparam.pem -out dsa.pem
rm dsaparam.pem
for K in rsa dsa; do
  openssl pkey -in $K.pem -traditional -out $K-plain.pem
  for C in des3 aes128 aes256; do
    openssl pkey -in $K.pem -traditional -$C -passout $P -out $K-$C.pem
  done
  openssl pkcs8 -topk8 -nocrypt -in $K.pem -outform DER -out $K-pkcs8.der
  openssl pkcs8 -topk8 -in $K.pem -v2 aes-256-cbc -v2prf hmacWithSHA1 -passout $P -out $K-pkcs8-aes256.pem
  openssl pkcs8 -topk8 -in $K.pem -v2 des3 -v2prf hmacWithSHA1 -passout $P -outform DER -out $K-pkcs8-des3.der
  rm $K.pem
done
# PKCS#8 RSA-PSS key bound to SHA-256, MGF1-SHA-256 and salt length 32.
openssl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:1024 -pkeyopt rsa_pss_keygen_md:sha256 \
  -pkeyopt rsa_pss_keygen_mgf1_md:sha256 -pkeyopt rsa_pss_keygen_saltlen:32 -outform DER -out rsa-pss-pkcs8.der
