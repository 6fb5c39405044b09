#!/usr/bin/env bash
# Makes the installer and the portable archive from the shipped 32-bit build tree:
#   scripts/package.sh BUILD_TREE OUT_DIR
# writes OUT_DIR/QuilloChat-<version>-setup.exe and OUT_DIR/QuilloChat-<version>.zip. Both hold the same
# program folder, assembled first in OUT_DIR/QuilloChat.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tree=${1:?build tree of the shipped programs}
out=${2:?output folder}
version=$(sed -n 's/^QUILLO_VERSION *:= *//p' "$root/version.mk")
build=$(sed -n 's/^QUILLO_BUILD *:= *//p' "$root/version.mk")
publisher=$(sed -n 's/^QUILLO_PUBLISHER *:= *//p' "$root/version.mk")
years=$(sed -n 's/^QUILLO_COPYRIGHT_YEARS *:= *//p' "$root/version.mk")

for f in chat/QuilloChat.exe editor/QuilloSkin.exe; do
  [ -f "$tree/$f" ] || { echo "package: $tree/$f is missing; build it first (make build)" >&2; exit 1; }
done
command -v makensis >/dev/null || { echo "package: makensis is missing (scripts/setup.sh installs nsis)" >&2; exit 1; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$out/QuilloChat
rm -rf "$stage"
mkdir -p "$stage"
cp "$tree/chat/QuilloChat.exe" "$tree/editor/QuilloSkin.exe" "$stage/"
# The build keeps debugging information for backtraces; users get the programs without it.
i686-w64-mingw32-strip --strip-debug "$stage/QuilloChat.exe" "$stage/QuilloSkin.exe"
cp "$tree"/gen/skins/*.skn "$tree"/gen/skins/*.msk "$tree"/gen/lang/*.lan "$stage/"
# The one list a fresh installation needs before its first update: a server, here the reference chat
# server at its default address. Without a channel list the program offers one channel on it.
printf '[general]\r\nUpdateServer=chatserver\r\n[Server0]\r\nName=chatserver\r\nAddr=127.0.0.1\r\nPort=7000\r\n' \
  >"$stage/Servers.ini"
# The notes in Russian and English: UTF-8 with a byte order mark and CR LF, which Notepad shows right
# on any system language.
{ printf '\357\273\277'; sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$root/package/ReadMe.txt"; } >"$stage/ReadMe.txt"

# The installer's file lists, from the folder itself. The uninstaller leaves the shipped lists: the
# update window replaces them with the user's own.
lists=$out/.files.nsh
{
  echo '!macro QuilloInstallFiles'
  (cd "$stage" && find . -type f | sort | sed 's|^\./||') | while read -r f; do echo "  File \"$stage/$f\""; done
  echo '!macroend'
  echo '!macro QuilloUninstallFiles'
  (cd "$stage" && find . -type f ! -name '*.ini' | sort | sed 's|^\./||') | while read -r f; do echo "  Delete \"\$INSTDIR\\$f\""; done
  echo '!macroend'
} >"$lists"

setup=$out/QuilloChat-$version-setup.exe
zip=$out/QuilloChat-$version.zip
rm -f "$setup" "$zip"
makensis -V2 -NOCD -DVERSION="$version" -DBUILD="$build" -DPUBLISHER="$publisher" -DCOPYRIGHT_YEARS="$years" \
  -DLISTS="$lists" -DOUTFILE="$setup" "$root/package/QuilloChat.nsi"
(cd "$out" && zip -q -r -X "$zip" QuilloChat)
echo "package: $setup"
echo "package: $zip"
