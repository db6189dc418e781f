#!/usr/bin/env bash
# Installs what Tonelith needs, builds it and runs every test headless.
# Then builds the programs of the tests labelled engine, panel, threads or html under
# AddressSanitizer (with UndefinedBehaviorSanitizer) and under ThreadSanitizer and runs them.
# Fails as well when a tracked C++ file is not in its clang-format form.
# Ends with the wall time of each phase.
set -euo pipefail
cd "$(dirname "$0")"

phases=()
phase_start=0
run_start=$(date +%s)
begin() { phase_name=$1; phase_start=$(date +%s); }
end() { phases+=("$(printf '%-28s %5d s' "$phase_name" $(($(date +%s) - phase_start)))"); }
report() {
    echo
    echo "Phase times (wall clock):"
    printf '  %s\n' "${phases[@]}"
    printf '  %-28s %5d s\n' "total" $(($(date +%s) - run_start))
}
trap report EXIT

begin "dependencies"
./scripts/install-deps.sh
end
status=0
begin "format check"
./scripts/check-format.sh || status=1
end
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

begin "release configure"
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
end
begin "release build"
./scripts/build.sh build
end
begin "release tests"
(cd build && ctest --output-on-failure -j "$jobs") || status=1
end

if [ "${TONELITH_SKIP_SANITIZERS:-0}" != "1" ]; then
    for sanitizer in address thread; do
        dir=build-$sanitizer
        begin "$sanitizer configure"
        [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            -DTONELITH_SANITIZE=$sanitizer >/dev/null
        end
        # Build the programs the selected tests run: a test is named after its program
        # (tests/*/tst_*.cpp), or tst_x_function when it runs one function of tst_x.
        targets=$(cd "$dir" && ctest -N -L "^(engine|panel|threads|html)$" \
            | sed -n 's/^ *Test *#[0-9]*: \(tst_[A-Za-z0-9_]*\).*/\1/p' \
            | python3 -c 'import glob, os, sys
programs = {os.path.basename(p)[:-4] for p in glob.glob("../tests/*/tst_*.cpp")}
for name in sorted(set(sys.stdin.read().split())):
    while name not in programs and "_" in name[4:]:
        name = name.rsplit("_", 1)[0]
    print(name)' | sort -u)
        begin "$sanitizer build"
        # shellcheck disable=SC2086
        cmake --build "$dir" --parallel "$jobs" --target $targets
        end
        begin "$sanitizer tests"
        (cd "$dir" && ctest --output-on-failure -j "$jobs" -L "^(engine|panel|threads|html)$") || status=1
        end
    done
fi
exit $status
