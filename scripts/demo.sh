#!/usr/bin/env bash
# Builds sorvane-cli and runs its demo: the sample mailbox in data/demo is served
# from a built-in POP3 responder on a loopback port and checked with the real
# POP3 session. Extra arguments go to `sorvane-cli demo`.
set -euo pipefail

cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

scripts/deps.sh
cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target sorvane-cli
exec build/src/cli/sorvane-cli demo "$@"
