#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking Corvane needs.
# Idempotent: does nothing when all of them are present.
set -euo pipefail

PACKAGES=(
  # toolchain and test frameworks
  g++ cmake ninja-build make pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # fuzzing (clang with libFuzzer)
  clang
  # benchmarks compare against OpenSSL; the product never links it
  libssl-dev openssl
  # standard known-answer vectors (NIST CAVP and others) read by the crypto tests
  python3-cryptography-vectors
  # real key tools that the key-file interop tests run
  openssh-client putty-tools
  # the system's own SSH server, started privately beside ours by the server benchmark
  openssh-server
  # SSH client library for the transport interop tests (algorithms OpenSSH no longer offers)
  python3-paramiko
  # product dependencies
  libsqlite3-dev zlib1g-dev libbz2-dev
  # OS account logons (PAM) of accounts whose password the system checks
  libpam0g-dev
  # slow, memory-hard password hashes (argon2id)
  libargon2-dev
  # script functions: mail and web (libcurl, OpenSSL TLS), archives (libarchive with bzip2)
  libcurl4-openssl-dev libarchive-dev bzip2
  # script-function tests: local HTTP/SMTP peers (Python) and the archive listers
  python3 unzip
  # management console and script editor (Qt 6 Widgets)
  qt6-base-dev fonts-dejavu-core
  # XML of the old configuration files that the importer reads
  libpugixml-dev
  # the console's SVG images, and its screenshots under a virtual X server
  qt6-svg-dev xvfb xauth
  # the script editor's printed pages, read back by pdftotext and pdffonts in its tests
  poppler-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
