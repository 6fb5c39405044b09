#!/usr/bin/env bash
# Prints the Windows architecture that Wine can run on this machine: i686 when the kernel executes
# 32-bit binaries (32-bit Wine works), x86_64 otherwise (64-bit Wine only; some virtual machines'
# kernels are built without 32-bit support).
if [ -x /usr/lib/wine/wineserver32 ] && /usr/lib/wine/wineserver32 --version >/dev/null 2>&1; then
  echo i686
else
  echo x86_64
fi
