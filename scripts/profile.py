#!/usr/bin/env python3
"""Sums the samples a benchmark's sampler wrote (module, offset, then the offsets of the words on the stack
that point into the program) into where the time went: "self" by our function's name or the system
module, and "under" by each of our functions that was on the stack (each counted once per sample; a stale
stack word makes a small error, so read the large figures).

usage: profile.py PROGRAM.exe SAMPLES [TOP]"""
import collections
import subprocess
import sys


def tool_prefix(exe):
    return "x86_64-w64-mingw32-" if "x86_64" in exe else "i686-w64-mingw32-"


def image_base(exe, tool):
    out = subprocess.run([tool + "objdump", "-p", exe], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("ImageBase"):
            return int(line.split()[1], 16)
    return 0


def function_names(exe, tool, offsets, base):
    offsets = sorted(offsets)
    if not offsets:
        return {}
    out = subprocess.run([tool + "addr2line", "-f", "-e", exe] + ["%#x" % (base + o) for o in offsets],
                         capture_output=True, text=True).stdout.splitlines()
    raw = [out[2 * i] for i in range(len(offsets))]
    # The 32-bit tool chain's addr2line drops the leading underscore of the mangled names.
    mangled = [("_" + n) if n.startswith("Z") else n for n in raw]
    demangled = subprocess.run(["c++filt"], input="\n".join(mangled), capture_output=True,
                               text=True).stdout.splitlines()
    short = []
    for n in demangled:
        # The class and function, without the parameter list.
        depth, cut = 0, len(n)
        for i, ch in enumerate(n):
            if ch == "(" and depth == 0:
                cut = i
                break
            if ch == "<":
                depth += 1
            elif ch == ">":
                depth -= 1
        short.append(n[:cut])
    return dict(zip(offsets, short))


def main():
    exe, samples = sys.argv[1], sys.argv[2]
    top = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    tool = tool_prefix(exe)
    exe_name = exe.replace("\\", "/").rsplit("/", 1)[-1].lower()
    rows = []
    for line in open(samples):
        parts = line.split()
        rows.append((parts[0].lower(), int(parts[1], 16), [int(x, 16) for x in parts[2:]]))
    offsets = set()
    for m, o, callers in rows:
        if m == exe_name:
            offsets.add(o)
        offsets.update(callers)
    names = function_names(exe, tool, offsets, image_base(exe, tool))
    self_time = collections.Counter()
    under = collections.Counter()
    for m, o, callers in rows:
        here = names[o] if m == exe_name else "[" + (m if m != "?" else "unix side or kernel") + "]"
        self_time[here] += 1
        seen = {names[c] for c in callers}
        if m == exe_name:
            seen.add(names[o])
        for n in seen:
            under[n] += 1
    total = len(rows)
    print("%d samples" % total)
    print("-- self: where the time is (our functions by name, system code by module)")
    for k, n in self_time.most_common(top):
        print("%6.1f%%  %s" % (100.0 * n / total, k))
    print("-- under: time spent in each of our functions and everything it called")
    for k, n in under.most_common(top):
        print("%6.1f%%  %s" % (100.0 * n / total, k))


if __name__ == "__main__":
    main()
