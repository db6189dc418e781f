#!/usr/bin/env bash
# Configures (once) and builds one build tree: everything, or only the targets named in
# TONELITH_TARGETS (blank-separated) and what they need.
# Usage: [TONELITH_TARGETS="a b"] scripts/build.sh DIR [cmake options...]
set -euo pipefail
dir=$1
shift
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
fi
targets=()
if [ -n "${TONELITH_TARGETS:-}" ]; then
    read -r -a names <<<"$TONELITH_TARGETS"
    targets=(--target "${names[@]}")
fi
cmake --build "$dir" --parallel "$(nproc)" ${targets[@]+"${targets[@]}"}
