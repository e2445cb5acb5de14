#!/bin/sh
# Makes the TLS material of one test run in the given directory (never
# committed; made fresh at test time):
#   ca.pem                    test CA the tests trust
#   server.pem, server.key    for 127.0.0.1 (IP SAN) and localhost, from ca.pem
#   wrong-host.pem/.key       for wrong-host.invalid only, from ca.pem
#   untrusted-ca.pem          a second CA nobody trusts
#   untrusted.pem/.key        for 127.0.0.1 and localhost, from untrusted-ca.pem
#   certs/                    hashed directory holding ca.pem (for SSL_CERT_DIR)
set -eu
dir=${1:?usage: make_test_certs.sh <directory>}
mkdir -p "$dir"
cd "$dir"

ca() { # name subject
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$1.key" -out "$1.pem" -days 2 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
leaf() { # name ca san
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial \
    -days 2 -out "$1.pem" -extfile "$1.ext" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

ca ca "Tamsy Test CA"
ca untrusted-ca "Tamsy Untrusted Test CA"
leaf server ca "IP:127.0.0.1,DNS:localhost"
leaf wrong-host ca "DNS:wrong-host.invalid"
leaf untrusted untrusted-ca "IP:127.0.0.1,DNS:localhost"
rm -f ./*.srl

mkdir -p certs
cp ca.pem certs/
openssl rehash certs 2>/dev/null || \
  ln -sf ca.pem "certs/$(openssl x509 -hash -noout -in certs/ca.pem).0"
