#!/bin/sh
# Public-key blobs (RFC 4253, binary) of keys made by ssh-keygen, for the blob reader's tests.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ssh-keygen -q -t rsa -b 3072 -N '' -C '' -f "$tmp/rsa"
ssh-keygen -q -t dsa -N '' -C '' -f "$tmp/dsa"
cut -d' ' -f2 "$tmp/rsa.pub" | base64 -d > keygen-rsa3072.blob
cut -d' ' -f2 "$tmp/dsa.pub" | base64 -d > keygen-dsa1024.blob
