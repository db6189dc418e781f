#!/usr/bin/env bash
# Installs what Tonelith needs, builds it and runs every test headless.
# Then builds the engine, panel and document-page tests under AddressSanitizer and ThreadSanitizer and runs them too.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

./scripts/build.sh build
status=0
(cd build && ctest --output-on-failure -j "$jobs") || status=1

if [ "${TONELITH_SKIP_SANITIZERS:-0}" != "1" ]; then
    for sanitizer in address thread; do
        dir=build-$sanitizer
        [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            -DTONELITH_SANITIZE=$sanitizer >/dev/null
        # Build the programs the selected tests run: a test is named after its program
        # (tests/*/tst_*.cpp), or tst_x_function when it runs one function of tst_x.
        targets=$(cd "$dir" && ctest -N -L "engine|panel|threads" \
            | sed -n 's/^ *Test *#[0-9]*: \(tst_[A-Za-z0-9_]*\).*/\1/p' \
            | python3 -c 'import glob, os, sys
programs = {os.path.basename(p)[:-4] for p in glob.glob("../tests/*/tst_*.cpp")}
for name in sorted(set(sys.stdin.read().split())):
    while name not in programs and "_" in name[4:]:
        name = name.rsplit("_", 1)[0]
    print(name)' | sort -u)
        # shellcheck disable=SC2086
        cmake --build "$dir" --parallel "$jobs" --target $targets
        (cd "$dir" && ctest --output-on-failure -j "$jobs" -L "engine|panel|threads") || status=1
    done
fi
exit $status
