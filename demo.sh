#!/usr/bin/env bash
# The main job: builds the tool chain and runs flowrun on the shipped example.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target flowrun
mkdir -p out
cp examples/channel.ini examples/channel.grid examples/channel.dmsh out/
cd out
../build/release/bin/flowrun channel.ini
