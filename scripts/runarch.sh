#!/usr/bin/env bash
# Prints the Windows architecture that Wine can run on this machine: i686 when the kernel executes
# 32-bit x86 programs (so 32-bit Wine works once set-up has installed it), x86_64 otherwise (64-bit Wine
# only; some virtual machines' kernels are built without 32-bit support, or have it switched off at boot).
#
# The answer comes from the kernel, not from Wine: the Makefile asks before set-up has installed
# anything, and a fresh machine must test the 32-bit programs from its very first run. Kernel
# configuration files are often missing (containers) and do not show a boot-time switch, so the kernel
# is asked directly: it runs a 93-byte static 32-bit program that only exits with status 42.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
probe_dir=${BUILD_DIR:-$root/build}
mkdir -p "$probe_dir" 2>/dev/null || probe_dir=${TMPDIR:-/tmp}
probe=$(mktemp "$probe_dir/.runarch.XXXXXX" 2>/dev/null) || { echo x86_64; exit 0; }
trap 'rm -f "$probe"' EXIT
# ELF32 header, one loadable segment at 0x08048000, then: xor ebx,ebx; mov bl,42; xor eax,eax; inc eax
# (exit); int 0x80.
printf '\177ELF\1\1\1\0\0\0\0\0\0\0\0\0''\2\0\3\0\1\0\0\0\124\200\4\10\64\0\0\0\0\0\0\0\0\0\0\0''\64\0\40\0\1\0\0\0\0\0\0\0' >"$probe"
printf '\1\0\0\0\0\0\0\0\0\200\4\10\0\200\4\10\135\0\0\0\135\0\0\0\5\0\0\0\0\20\0\0' >>"$probe"
printf '\61\333\263\52\61\300\100\315\200' >>"$probe"
chmod +x "$probe"
"$probe" 2>/dev/null
if [ $? -eq 42 ]; then
  echo i686
else
  echo x86_64
fi
