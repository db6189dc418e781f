#!/usr/bin/env python3
"""How long `tonelith --play <example>` takes, offscreen, to show its window.

Copies a manual example into a temporary folder (a run may save the document), starts the
program on it with its own settings folder and instance name (no other Tonelith is asked to
open the file, no stored settings are read), and takes the time from the start of the
process to the debug line the program writes once its window is shown (the run turns on the
logging rule of that line, so a release build prints it too). Prints each start and
the best of them. With --menu-folders the examples and favourites folders of the settings
are the manual's examples, copied into folders of 100, so that the start builds both menus
over them; --empty-folders names two empty folders instead, for comparison. With --hand-over
it times instead a second start while a first instance runs: from its start until it has
handed the file to the first instance and ended.

    bench/bench_startup.py [path/to/tonelith] [--runs N] [--example NAME]
                           [--menu-folders | --empty-folders | --hand-over]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MANUAL_EXAMPLES = "/usr/share/doc/csound-doc/html/examples"
MARKER = b"main: the window is shown"
# The marker is a debug line of the application's category, off in a release build unless a
# logging rule turns it on; the caller's own rules stay in force before it.
MARKER_RULE = "tonelith.app.debug=true"


def environment(settings_dir):
    env = dict(os.environ)
    env.update({
        "QT_QPA_PLATFORM": "offscreen",
        "XDG_CONFIG_HOME": settings_dir,
        "TONELITH_INSTANCE_NAME": "bench-startup-%d" % os.getpid(),
        "QT_LOGGING_RULES": ";".join(
            rule for rule in (os.environ.get("QT_LOGGING_RULES", ""), MARKER_RULE) if rule),
    })
    return env


def wait_until_shown(process, start, timeout):
    """Seconds from start until the process reported its window shown; None if it did not."""
    deadline = start + timeout
    for line in iter(process.stderr.readline, b""):
        if MARKER in line:
            return time.perf_counter() - start
        if time.perf_counter() > deadline:
            break
    return None


def one_start(program, csd, settings_dir, timeout):
    start = time.perf_counter()
    process = subprocess.Popen([program, "--play", csd], env=environment(settings_dir),
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        return wait_until_shown(process, start, timeout)
    finally:
        process.kill()
        process.wait()


def hand_overs(program, csd, settings_dir, runs, timeout):
    """Times `runs` second starts handing csd over to a first instance; None if one failed."""
    env = environment(settings_dir)
    log_path = os.path.join(settings_dir, "first.log")
    with open(log_path, "wb") as log:
        first = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=log)
    times = []
    try:
        deadline = time.perf_counter() + timeout
        while True:
            with open(log_path, "rb") as log:
                if MARKER in log.read():
                    break
            if time.perf_counter() > deadline or first.poll() is not None:
                return None
            time.sleep(0.05)
        for _ in range(runs):
            start = time.perf_counter()
            second = subprocess.run([program, csd], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, timeout=timeout)
            if second.returncode != 0:
                return None
            times.append(time.perf_counter() - start)
    finally:
        first.kill()
        first.wait()
    return times


def write_menu_settings(settings_dir, example_path, favorite_dir):
    """The settings file naming both folders (nothing else is stored)."""
    folder = os.path.join(settings_dir, "tonelith")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "tonelith.conf"), "w") as conf:
        conf.write("[Options]\nEnvironment\\examplePath=%s\nEnvironment\\favoriteDir=%s\n"
                   % (example_path, favorite_dir))


def fill_menu_folders(root):
    """The manual's examples in numbered folders of 100; the folder holding them."""
    names = sorted(n for n in os.listdir(MANUAL_EXAMPLES) if n.endswith(".csd"))
    for i, name in enumerate(names):
        folder = os.path.join(root, "examples-%02d" % (i // 100))
        os.makedirs(folder, exist_ok=True)
        shutil.copy(os.path.join(MANUAL_EXAMPLES, name), folder)
    return root, len(names)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", nargs="?",
                        default=os.path.join(HERE, "..", "build", "tonelith"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--example", default="oscil.csd",
                        help="a file of %s" % MANUAL_EXAMPLES)
    parser.add_argument("--timeout", type=float, default=30.0)
    folders = parser.add_mutually_exclusive_group()
    folders.add_argument("--menu-folders", action="store_true",
                         help="examples and favourites: the manual's examples in folders of 100")
    folders.add_argument("--empty-folders", action="store_true",
                         help="examples and favourites: two empty folders")
    folders.add_argument("--hand-over", action="store_true",
                         help="second starts handing the file to a running first instance")
    args = parser.parse_args()

    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        sys.exit("no program at %s (build first)" % program)
    with tempfile.TemporaryDirectory() as folder:
        csd = os.path.join(folder, args.example)
        shutil.copy(os.path.join(MANUAL_EXAMPLES, args.example), csd)
        if args.hand_over:
            settings_dir = os.path.join(folder, "settings")
            os.makedirs(settings_dir)
            times = hand_overs(program, csd, settings_dir, args.runs, args.timeout)
            if times is None:
                sys.exit("a start did not hand its file over")
            for run, seconds in enumerate(times):
                print("second start %d: handed over and ended after %.0f ms"
                      % (run + 1, seconds * 1000))
            print("tonelith %s beside a running instance, offscreen: best of %d %.0f ms"
                  % (args.example, args.runs, min(times) * 1000))
            return
        menu_dirs = None
        if args.menu_folders:
            root, count = fill_menu_folders(os.path.join(folder, "collection"))
            menu_dirs = (root, root)
            print("menus over %d examples in %d folders" % (count, len(os.listdir(root))))
        elif args.empty_folders:
            menu_dirs = (os.path.join(folder, "no-examples"), os.path.join(folder, "no-favourites"))
            for path in menu_dirs:
                os.makedirs(path)
        times = []
        for run in range(args.runs):
            settings_dir = os.path.join(folder, "settings-%d" % run)
            os.makedirs(settings_dir)
            if menu_dirs:
                write_menu_settings(settings_dir, *menu_dirs)
            shown = one_start(program, csd, settings_dir, args.timeout)
            if shown is None:
                sys.exit("run %d: the window was never reported shown" % (run + 1))
            times.append(shown)
            print("start %d: window shown after %.0f ms" % (run + 1, shown * 1000))
        print("tonelith --play %s, offscreen: best of %d %.0f ms" %
              (args.example, args.runs, min(times) * 1000))


if __name__ == "__main__":
    main()
