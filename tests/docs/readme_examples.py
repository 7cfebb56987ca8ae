#!/usr/bin/env python3
"""Runs every example of README.md and compares what it prints with what the README shows.

The README's setup block (the ```sh block that makes /tmp/corvelle-demo) runs first; then each
line starting "$ " in a plain ``` block runs through bash, with standard error joined to standard
output (redirections in the line apply first), and its output must equal the lines that follow it
up to the next "$ " line or the block's end. build/release/bin/ stands for the build's bin folder
and /tmp/corvelle-demo for a scratch folder; times (" 0.84 ms", " 979.53 Mpix/s") are masked.

    readme_examples.py README BIN WORK
"""
import os
import re
import shutil
import subprocess
import sys


def blocks(text):
    """(language, lines) of each fenced block."""
    found, language, lines = [], None, None
    for line in text.split("\n"):
        if line.startswith("```"):
            if lines is None:
                language, lines = line[3:].strip(), []
            else:
                found.append((language, lines))
                lines = None
        elif lines is not None:
            lines.append(line)
    return found


def mask(text):
    text = re.sub(r" +\d+\.\d+ ms\b", " <ms> ms", text)
    return re.sub(r" +\d+\.\d+ Mpix/s", " <rate> Mpix/s", text)


def main():
    readme, bin_dir, work = (os.path.abspath(a) for a in sys.argv[1:4])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    demo = os.path.join(work, "corvelle-demo")

    def local(text):
        return text.replace("build/release/bin/", bin_dir + "/").replace("/tmp/corvelle-demo", demo)

    with open(readme, encoding="utf-8") as f:
        fenced = blocks(f.read())
    setup = [lines for language, lines in fenced
             if language == "sh" and any("mkdir -p /tmp/corvelle-demo" in l for l in lines)]
    if len(setup) != 1:
        print("readme_examples: expected one setup block that makes /tmp/corvelle-demo")
        return 1
    subprocess.run(["bash", "-e", "-c", local("\n".join(setup[0]))], check=True, cwd=work)

    examples = []
    for language, lines in fenced:
        if language != "" or not lines or not lines[0].startswith("$ "):
            continue
        for line in lines:
            if line.startswith("$ "):
                examples.append((line[2:], []))
            else:
                examples[-1][1].append(line)
    failed = 0
    for command, expected in examples:
        run = subprocess.run(["bash", "-c", "{ " + local(command) + "; } 2>&1"],
                             stdout=subprocess.PIPE, cwd=work)
        got = mask(run.stdout.decode("utf-8", "replace")).rstrip("\n")
        want = mask(local("\n".join(expected))).rstrip("\n")
        if got != want:
            failed += 1
            print("README example differs: $ " + command)
            print("--- the README shows:\n" + want + "\n--- the program prints:\n" + got + "\n")
    print(f"{len(examples) - failed} passed, {failed} failed")
    return 1 if failed or not examples else 0


if __name__ == "__main__":
    sys.exit(main())
