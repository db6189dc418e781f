#!/usr/bin/env bash
# Installs what Tonelith needs, builds it and starts it with the given files.
set -euo pipefail

# File names are taken relative to where the command was given, not to this checkout; after
# "--" every argument is a file, whatever it begins with.
args=()
files_only=0
for arg in "$@"; do
    if [ "$files_only" = 0 ] && [ "$arg" = "--" ]; then
        files_only=1
    elif [[ ("$files_only" = 1 || "$arg" != -*) && "$arg" != /* && -n "$arg" ]]; then
        arg="$PWD/$arg"
    fi
    args+=("$arg")
done

cd "$(dirname "$0")"
./scripts/install-deps.sh
# The program and the VornApp player kit it carries (build/vornapp/); the tests and
# benchmarks are built by ./test.sh.
TONELITH_TARGETS="tonelith VornApp_d" ./scripts/build.sh build >&2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: running without a window (QT_QPA_PLATFORM=offscreen)." >&2
    export QT_QPA_PLATFORM=offscreen
fi
exec ./build/tonelith ${args[@]+"${args[@]}"}
