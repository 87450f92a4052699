#!/usr/bin/env bash
# Builds the desktop program and opens it on the demo mailbox: the sample
# messages in data/demo are served from a loopback POP3 server for as long as
# the window is open, with a temporary data folder whose one account is that
# server. Extra arguments go to sorvane-demo-window (--mailbox DIR).
set -euo pipefail

cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

scripts/deps.sh
cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target sorvane-demo-window SorvaneVoravovi
exec build/src/ui/sorvane-demo-window "$@"
