#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need, once.
# Usage: tools/deps.sh [play|test]
set -euo pipefail
# libwayland-dev: the game tells a Wayland compositor gone from under its window;
# libxrandr-dev: it places the window by the monitors the X server shows now;
# libx11-xcb-dev: it asks Xlib's connection many questions before the answers.
want=(g++ cmake ninja-build pkg-config libsdl2-dev libvorbis-dev libogg-dev libjpeg62-turbo-dev
      libx11-dev libxcb1-dev libx11-xcb-dev libxrandr-dev libwayland-dev libfreetype-dev libfontconfig-dev fonts-ipafont-gothic
      fonts-ipafont-mincho)
if [ "${1:-play}" = test ]; then
  # clang with its libFuzzer runtime builds the fuzz targets.
  # The window tests run the game under window managers of every kind as
  # well (xfwm4 within a D-Bus session of its own, icewm, openbox, i3 that
  # tiles, twm that keeps no desktop conventions, fluxbox starting with the
  # game, GNOME's mutter and KDE's kwin_x11 with its breeze decoration,
  # bspwm and xmonad that give the window a border of its own); xprop
  # reads the window's title.
  # DejaVu Sans is the Latin-only font of the tests of a font without kana.
  want+=(libgtest-dev libbenchmark-dev xvfb xdotool x11-apps x11-utils imagemagick clang libclang-rt-14-dev
         xfwm4 icewm openbox i3-wm twm fluxbox mutter kwin-x11 kwin-style-breeze bspwm xmonad dbus-daemon
         fonts-dejavu-core)
  # fvwm3 in its default configuration, which does not take a window of a
  # fixed size into full screen (the game covers the screen itself).
  want+=(fvwm3)
  # metacity, whose frame has the error box's tests centre it by the frame
  # a player sees (its title bar), not by its own window.
  want+=(metacity)
  # compiz 0.8, which frames a window where it stands, in no window of its
  # own, and reports the frame; its compiz-gnome has gtk-window-decorator,
  # which draws the frames.
  want+=(compiz)
  # zenity, as every GNOME desktop has it: the video library's message box
  # falls back on it, and the tests of the box hold with it and without it.
  want+=(zenity)
  # GNOME's Wayland session: mutter as the compositor with its Xwayland,
  # and its remote desktop, through which the tests type keys (D-Bus).
  want+=(xwayland libdbus-1-dev)
  # sox measures the built sounds (data/README.md).
  want+=(sox)
  # Xorg with its dummy driver shows one X screen on two monitors, which
  # xrandr places side by side or one above the other: the window tests of
  # two monitors.
  want+=(xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils)
fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
# Another install may hold the package lock (a desktop's updater, a second
# terminal): apt-get then fails at once. Wait for it, up to ten minutes,
# saying so once, rather than stop here.
lock_wait=600
apt() {
  local log waited=0 status
  log=$(mktemp)
  while true; do
    status=0
    LC_ALL=C DEBIAN_FRONTEND=noninteractive $sudo apt-get "$@" 2>"$log" || status=$?
    if [ "$status" -ne 0 ] && [ "$waited" -lt "$lock_wait" ] &&
       grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock' "$log"; then
      [ "$waited" -eq 0 ] && echo "Another install holds the package lock" \
        "($(grep -m1 -oE 'held by process [0-9]+( \([^)]*\))?' "$log" || echo 'apt-get says so')):" \
        "waiting for it, up to $((lock_wait / 60)) minutes." >&2
      sleep 5; waited=$((waited + 5))
      continue
    fi
    cat "$log" >&2; rm -f "$log"
    return "$status"
  done
}
apt update
apt install -y "${missing[@]}"
