#!/bin/sh
# Regenerates the RSA and DSA fixtures of the public-key tests with the openssl command line
# tool. Keys are DER: PKCS#1 RSAPrivateKey, SubjectPublicKeyInfo, DSA SEQUENCE {0,p,q,g,y,x}.
# msg.bin is the signed and encrypted message.
set -e
cd "$(dirname "$0")"
printf 'The quick brown fox jumps over the lazy dog' > msg.bin
for bits in 1000 1024 1032 2047 2048; do
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:$bits -out rsa$bits.pem 2>/dev/null
  openssl rsa -in rsa$bits.pem -traditional -outform DER -out rsa$bits.der 2>/dev/null
  openssl rsa -in rsa$bits.pem -pubout -outform DER -out rsa$bits-pub.der 2>/dev/null
  rm rsa$bits.pem
done
key="-keyform DER -inkey rsa2048.der"
openssl pkeyutl -sign $key -rawin -in msg.bin -digest sha1 -out rsa2048-pkcs1-sha1.sig
openssl pkeyutl -sign $key -rawin -in msg.bin -digest sha256 -out rsa2048-pkcs1-sha256.sig
openssl pkeyutl -sign $key -rawin -in msg.bin -digest sha256 -pkeyopt rsa_padding_mode:pss \
  -pkeyopt rsa_pss_saltlen:32 -pkeyopt rsa_mgf1_md:sha256 -out rsa2048-pss-sha256.sig
openssl pkeyutl -sign $key -rawin -in msg.bin -digest sha1 -pkeyopt rsa_padding_mode:pss \
  -pkeyopt rsa_pss_saltlen:20 -out rsa2048-pss-sha1.sig
openssl pkeyutl -encrypt $key -in msg.bin -pkeyopt rsa_padding_mode:pkcs1 -out rsa2048-pkcs1.enc
openssl pkeyutl -encrypt $key -in msg.bin -pkeyopt rsa_padding_mode:oaep -out rsa2048-oaep-sha1.enc
openssl pkeyutl -encrypt $key -in msg.bin -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 \
  -pkeyopt rsa_mgf1_md:sha256 -out rsa2048-oaep-sha256.enc
openssl pkeyutl -encrypt $key -in msg.bin -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 \
  -pkeyopt rsa_mgf1_md:sha256 -pkeyopt rsa_oaep_label:6c6162656c -out rsa2048-oaep-sha256-label.enc
openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -pkeyopt dsa_paramgen_q_bits:160 \
  -pkeyopt dsa_paramgen_md:sha1 -out dsaparam.pem 2>/dev/null
openssl genpkey -paramfile dsaparam.pem -out dsa1024.pem 2>/dev/null
openssl pkey -in dsa1024.pem -traditional -outform DER -out dsa1024.der 2>/dev/null
openssl pkey -in dsa1024.pem -outform DER -out dsa1024-pkcs8.der 2>/dev/null
openssl pkey -in dsa1024.pem -pubout -outform DER -out dsa1024-pub.der 2>/dev/null
openssl pkeyutl -sign -keyform DER -inkey dsa1024.der -rawin -in msg.bin -digest sha1 -out dsa1024-sha1.sig
rm dsaparam.pem dsa1024.pem

# The XML key-value documents of the two private keys, written independently with python.
python3 - <<'PY'
import base64
from cryptography.hazmat.primitives.serialization import load_der_private_key
def b(n): return base64.b64encode(n.to_bytes((n.bit_length() + 7) // 8, 'big')).decode() if n else ''
p = load_der_private_key(open('rsa1024.der', 'rb').read(), None).private_numbers()
n = p.public_numbers
open('rsa1024.xml', 'w').write(
    '<RSAKeyValue><Modulus>%s</Modulus><Exponent>%s</Exponent><D>%s</D><P>%s</P><Q>%s</Q><DP>%s</DP>'
    '<DQ>%s</DQ><InverseQ>%s</InverseQ></RSAKeyValue>'
    % (b(n.n), b(n.e), b(p.d), b(p.p), b(p.q), b(p.dmp1), b(p.dmq1), b(p.iqmp)))
p = load_der_private_key(open('dsa1024.der', 'rb').read(), None).private_numbers()
y = p.public_numbers
d = y.parameter_numbers
open('dsa1024.xml', 'w').write('<DSAKeyValue><P>%s</P><Q>%s</Q><G>%s</G><Y>%s</Y><X>%s</X></DSAKeyValue>'
                               % (b(d.p), b(d.q), b(d.g), b(y.y), b(p.x)))
PY
