#!/usr/bin/env bash
# Installs the Debian 12 packages Velmor builds with, when any is missing. Needs root (or sudo) only then.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libfontconfig-dev libplist-dev libgtest-dev libgmock-dev libbenchmark-dev)
# The interface's symbols come from the Adwaita icon theme, whose glyphs are SVG files Qt reads through libqt6svg6.
packages+=(adwaita-icon-theme libqt6svg6)
# Without a font for its characters the Japanese interface draws boxes. The interface's Japanese layouts were made
# with Noto Sans CJK; a smaller Japanese font would also draw, but fontconfig prefers those over Noto CJK, so the
# texts would come out in other widths than the ones checked.
packages+=(fonts-noto-cjk)
# Qt's own texts (shortcut names in menus, the text fields' context menus, file dialogs) in the interface language.
packages+=(qt6-translations-l10n)
# The tests check the installed desktop entry with desktop-file-validate.
packages+=(desktop-file-utils)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Another package manager may be running, as the automatic updates often are on a freshly booted machine. apt would
# stop at once on its lock; wait for it a few minutes instead, and say so.
# VELMOR_APT_LOCK_WAIT (seconds) shortens the wait, for trying this out.
lock_wait=${VELMOR_APT_LOCK_WAIT:-300}
if [ "$lock_wait" -ge 120 ]; then wait_text="$((lock_wait / 60)) minutes"; else wait_text="$lock_wait seconds"; fi
locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)

# Prints "FILE (process PID, NAME)" for the first of the locks another process holds; fails when none is held.
# apt and dpkg take fcntl locks, which /proc/locks lists by device and inode, readable without root.
lock_holder() {
  local file dev id pid
  for file in "${locks[@]}"; do
    [ -e "$file" ] || continue
    dev=$(stat -c %d "$file")
    id=$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$(stat -c %i "$file")")
    # A line is "N: POSIX ADVISORY WRITE PID DEV:INODE START END"; a waiter's line has "->" after the number.
    pid=$(awk -v id="$id" '$1 ~ /:$/ && $2 != "->" { for (i = 2; i < NF; i++) if ($i == id) { print $(i - 1); exit } }' \
      /proc/locks 2>/dev/null)
    if [ -n "$pid" ]; then
      echo "$file (process $pid, $(cat "/proc/$pid/comm" 2>/dev/null || echo unknown))"
      return 0
    fi
  done
  return 1
}

# Waits until no other process holds a package manager's lock, at most lock_wait seconds; gives up with a message.
wait_for_locks() {
  local holder deadline=$((SECONDS + lock_wait)) said=""
  while holder=$(lock_holder); do
    if [ -z "$said" ]; then
      echo "Another package manager is running and holds $holder."
      echo "Waiting up to $wait_text for it to finish…"
      said=1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "Gave up after $wait_text: $holder still holds its lock." >&2
      echo "Let that package manager finish (or stop it), then run this command again." >&2
      exit 1
    fi
    sleep 2
  done
  [ -z "$said" ] || echo "The other package manager has finished; going on."
}

# Runs apt-get once the locks are free. apt itself waits for the dpkg lock too, covering one taken in between; a
# failure while a lock is held is told plainly after apt's own message.
apt_get() {
  wait_for_locks
  if ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@"; then
    local holder
    if holder=$(lock_holder); then
      echo "Installing failed because another package manager started meanwhile and holds $holder." >&2
      echo "Let it finish, then run this command again." >&2
    fi
    exit 1
  fi
}

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
