#!/usr/bin/env bash
# The demo chat network on 127.0.0.1 for `make run`: two chat servers, an HTTP update folder and
# scripted residents. Builds nothing (the native build in build/native must exist).
#   server/demo.sh start DISTDIR   start everything and write DISTDIR's list files and portraits
#   server/demo.sh stop            stop what the last start started
# Ports are chosen free at each start; the pids and logs live in build/demo/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${QUILLO_NATIVE:-$root/build/native}
work=${QUILLO_DEMO:-$root/build/demo}
pids=$work/pids

# The two servers of the demo network (their names are what Servers.ini and "H" use).
name_a="Москва"
name_b="Питер"
# The sample password of server/sample.ini, for the moderating residents.
sample_password="quillo-moderator"

log() { printf '[demo] %s\n' "$*"; }

stop() {
  [ -f "$pids" ] || return 0
  local pid
  while read -r _ pid; do
    kill -TERM "$pid" 2>/dev/null || true
  done <"$pids"
  # Give each a moment to close its connections, then make sure.
  for _ in $(seq 50); do
    local alive=0
    while read -r _ pid; do kill -0 "$pid" 2>/dev/null && alive=1; done <"$pids"
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  while read -r _ pid; do kill -KILL "$pid" 2>/dev/null || true; done <"$pids"
  rm -f "$pids"
  log "stopped"
}

# Runs a program in the background and records its pid under a name.
spawn() {
  local name=$1 out=$2 err=$3
  shift 3
  "$@" >"$out" 2>"$err" &
  echo "$name $!" >>"$pids"
}

# Waits for a line matching the pattern in the file and prints the port that follows it.
port_from() {
  local file=$1 pattern=$2
  for _ in $(seq 100); do
    if grep -qE "$pattern" "$file" 2>/dev/null; then
      grep -oE "$pattern" "$file" | head -n1 | grep -oE '[0-9]+$'
      return 0
    fi
    sleep 0.1
  done
  echo "demo: no port in $file" >&2
  return 1
}

# A server configuration: sample.ini with this instance's values appended (later keys win).
server_config() {
  local file=$1 name=$2 move_to=$3 state=$4
  {
    cat "$root/server/sample.ini"
    printf '\n[server]\nName = %s\nStateFolder = %s\n' "$name" "$state"
    printf '[network]\nMoveTo = %s\n' "$move_to"
    printf '[messages]\nInterval = 90\n'
    printf '[pictures]\nFolder = %s\n' "$native/pictures"
  } >"$file"
}

# Text files for the client: Windows-1251 with CRLF line ends.
to_client() { iconv -f UTF-8 -t CP1251 | sed 's/$/\r/'; }

# Sets [chat] updateurl in the client's settings, keeping every other line as it is.
set_update_url() {
  local file=$1 url=$2
  if [ ! -f "$file" ]; then
    printf '[chat]\r\nupdateurl=%s\r\n' "$url" >"$file"
    return
  fi
  LC_ALL=C awk -v url="$url" '
    function flush() { if (inchat && !done) { print "updateurl=" url "\r"; done = 1 } }
    /^\[/ { flush(); inchat = (tolower($0) ~ /^\[chat\]/) }
    inchat && tolower($0) ~ /^updateurl[ \t]*=/ { if (!done) { print "updateurl=" url "\r"; done = 1 } next }
    { print }
    END { flush(); if (!done) { print "[chat]\r"; print "updateurl=" url "\r" } }
  ' "$file" >"$file.new"
  mv "$file.new" "$file"
}

start() {
  local dist=${1:?usage: demo.sh start DISTDIR}
  for b in chatserver chatresidents; do
    [ -x "$native/$b" ] || { echo "demo: $native/$b is missing; build the native tree first" >&2; exit 1; }
  done
  [ -d "$native/pictures/Images" ] || { echo "demo: no portraits in $native/pictures" >&2; exit 1; }
  stop
  mkdir -p "$work" "$dist"
  : >"$pids"

  server_config "$work/server-a.ini" "$name_a" "$name_b" "$work/state-a"
  server_config "$work/server-b.ini" "$name_b" "$name_a" "$work/state-b"
  spawn server-a "$work/server-a.out" "$work/server-a.log" "$native/chatserver" --config "$work/server-a.ini" --port 0
  spawn server-b "$work/server-b.out" "$work/server-b.log" "$native/chatserver" --config "$work/server-b.ini" --port 0
  local port_a port_b
  port_a=$(port_from "$work/server-a.out" 'listening on 127\.0\.0\.1:[0-9]+')
  port_b=$(port_from "$work/server-b.out" 'listening on 127\.0\.0\.1:[0-9]+')

  # The lists, as the update folder serves them and as the program folder gets them.
  mkdir -p "$work/www"
  to_client >"$work/www/servers.ini" <<INI
[general]
UpdateServer=$name_a
[Server0]
Name=$name_a
Addr=127.0.0.1
Port=$port_a
[Server1]
Name=$name_b
Addr=127.0.0.1
Port=$port_b
INI
  to_client >"$work/www/channels.ini" <<INI
[general]
updateno=1
[Channel0]
Name=Кафе
Password=
Images=Images
URL=http://www.example.ru/cafe
MainServer=$name_a
[Channel1]
Name=Флудилка
Password=
Images=Images
URL=http://www.example.ru/flood
MainServer=$name_a
[Channel2]
Name=Зимний сад
Password=
Images=Winter
URL=http://www.example.ru/winter
MainServer=$name_b
INI
  spawn http "$work/http.out" "$work/http.log" \
    python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/www"
  local port_http
  port_http=$(port_from "$work/http.out" 'Serving HTTP on 127\.0\.0\.1 port [0-9]+')

  cp "$work/www/servers.ini" "$dist/Servers.ini"
  cp "$work/www/channels.ini" "$dist/Channels.ini"
  # Per-installation choices belong to the user once they exist.
  [ -f "$dist/ChSetup.ini" ] || printf '[Channel0]\r\nImageIdx=6\r\n[Channel1]\r\nImageIdx=7\r\n[Channel2]\r\nImageIdx=6\r\n' >"$dist/ChSetup.ini"
  # The portraits as an older installation has them, so that the update window has real work the first
  # time: of the group Images (shared by two channels) the last picture is missing and one has its old
  # name; of the group Winter the second is missing.
  : >"$dist/images.ini.new"
  local group
  for group in Images Winter; do
    rm -rf "${dist:?}/$group"
    mkdir -p "$dist/$group"
    printf '[%s]\r\n' "$group" >>"$dist/images.ini.new"
    local files=("$native/pictures/$group"/*.bmp) n=0 f name
    for f in "${files[@]:0:${#files[@]}-1}"; do
      name=$(basename "$f")
      [ "$group" = Images ] && [ "$n" = 4 ] && name="old-$name"
      cp "$f" "$dist/$group/$name"
      printf 'Image%d=%s\r\n' "$n" "$name" >>"$dist/images.ini.new"
      n=$((n + 1))
    done
    printf 'Image%d=\r\n' "$n" >>"$dist/images.ini.new"
  done
  mv "$dist/images.ini.new" "$dist/images.ini"
  set_update_url "$dist/quillochat.ini" "http://127.0.0.1:$port_http/"

  # Residents: a busy café with a moderator, a quieter channel, and the winter garden on server B.
  (umask 077 && printf '%s\n' "$sample_password" >"$work/moderator.pw")
  spawn residents-cafe "$work/residents-cafe.out" "$work/residents-cafe.log" "$native/chatresidents" \
    --port "$port_a" --channel 0 --names "Маша,Петя,Ваня,Оля" --password-file "$work/moderator.pw" --seed 1
  spawn residents-flood "$work/residents-flood.out" "$work/residents-flood.log" "$native/chatresidents" \
    --port "$port_a" --channel 1 --names "Кузя,Нюша" --seed 2
  spawn residents-winter "$work/residents-winter.out" "$work/residents-winter.log" "$native/chatresidents" \
    --port "$port_b" --channel 2 --names "Дед Мороз,Снегурочка,Снеговик" --password-file "$work/moderator.pw" --seed 3

  log "$name_a on 127.0.0.1:$port_a, $name_b on 127.0.0.1:$port_b, update folder http://127.0.0.1:$port_http/"
  log "program folder $dist: Servers.ini, Channels.ini, ChSetup.ini, images.ini, portraits"
  log "logs in $work; 'kill -USR1 <pid of server-b in $pids>' sends $name_b's users to $name_a"
}

case "${1:-}" in
  start) start "${2:-}" ;;
  stop) stop ;;
  *) echo "usage: $0 start DISTDIR | stop" >&2; exit 2 ;;
esac
