#!/usr/bin/env bash
# Drives the real window in a private X server under a real window manager
# (openbox), as a user would: split a file with "Go !", join it again from
# its main file, press "Go !" with no name, and end a split with SIGTERM;
# every box shows its whole caption in its title bar; the window and the
# boxes are centred on the screen, frame included; options on the command
# line change nothing; a double click on the banner opens the web site once.
# Controls are clicked at their places in the window's client area.
# The window carries the class that its desktop entry names, so that docks
# group it with its launcher.
#   e2e-test.sh <partwright> <work folder> <desktop entry>
# The screenshots of every step stay in <work folder>/screens when it fails
# (or always, with PARTWRIGHT_E2E_KEEP=1).
set -euo pipefail

program=$1
work=$2
desktop_entry=$3
rm -rf "$work"
mkdir -p "$work/files" "$work/screens"

for tool in Xvfb openbox xdotool xwininfo xprop fc-match import convert compare cmp pgrep; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

xvfb_pid= wm_pid= app_pid= step=start
cleanup() {
  local status=$?
  if [ "$status" -ne 0 ]; then
    [ -n "${DISPLAY:-}" ] && import -window root "$work/screens/failed-at-$step.png" 2>/dev/null || true
    echo "end-to-end test failed at step '$step'; screenshots in $work/screens" >&2
  fi
  # A process ended by the signal makes wait fail; under set -e that would
  # end the clean-up before the next one.
  for pid in "$app_pid" "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ "$status" -eq 0 ] && [ -z "${PARTWRIGHT_E2E_KEEP:-}" ]; then rm -rf "$work/screens"; fi
  exit "$status"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($step): $*" >&2
  exit 1
}

screen_w=1024 screen_h=768
# Xvfb picks a free display itself and says which on the descriptor.
Xvfb -displayfd 3 -screen 0 ${screen_w}x${screen_h}x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

openbox --config-file "$(dirname "$0")/openbox-rc.xml" >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
  fail "openbox did not start: $(cat "$work/openbox.log")"

# The banner opens the web site through xdg-open: this one writes down what
# it is asked to open.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<SCRIPT
#!/bin/sh
echo "\$*" >>"$work/opened"
SCRIPT
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

shot() { import -window root "$work/screens/$1.png"; }

# Waits for a visible window whose title matches the pattern, prints its id.
window_titled() {
  timeout 15 xdotool search --sync --onlyvisible --name "$1" | head -n1
}

gone() {
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Moves the pointer to the point (x, y) of the main window's client area.
# (xdotool's --sync waits for the pointer to move, which it never does when
# it is there already: it would wait out its own time limit.)
point_at() {
  local x=$((origin_x + $1)) y=$((origin_y + $2)) now
  now=$(xdotool getmouselocation --shell | awk -F= '/^X=/ {x = $2} /^Y=/ {y = $2} END {print x, y}')
  [ "$now" = "$x $y" ] || xdotool mousemove --sync "$x" "$y"
}

# Clicks the point (x, y) of the main window's client area.
click_at() {
  point_at "$1" "$2"
  xdotool click 1
}

# Gives a box the keyboard focus, then presses.
press_in_box() {
  xdotool windowfocus --sync "$1"
  xdotool key --clearmodifiers "$2"
}

# Saves the picture of a control's inside, to compare with a later one.
control_picture() {
  import -window root -crop "$3x$4+$((origin_x + $1))+$((origin_y + $2))" +repage "$work/$5.png"
}

same_picture() {
  [ "$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1)" = 0 ]
}

# Saves the picture of a part of the window, as control_picture does, once
# the window has drawn it and it has stopped changing: more than one colour,
# and the same in two pictures in a row.
settled_picture() {
  control_picture "$@"
  for _ in $(seq 50); do
    mv "$work/$5.png" "$work/$5-before.png"
    sleep 0.1
    control_picture "$@"
    if same_picture "$5-before" "$5" && [ "$(convert "$work/$5.png" -format %k info:)" -gt 1 ]; then
      return 0
    fi
  done
  fail "the window did not come to rest in $5"
}

# Saves the picture of a control's inside, as control_picture does, once it
# is the same as an earlier one (the sixth argument); fails when it does not
# become so within a few seconds.
picture_becomes() {
  for _ in $(seq 50); do
    control_picture "$1" "$2" "$3" "$4" "$5"
    same_picture "$6" "$5" && return 0
    sleep 0.1
  done
  return 1
}

# A window's client area on the screen: "x y width height". (xdotool's
# geometry counts the frame twice under a window manager.)
client_area() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
                           /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}'
}

# The frame that the window manager put around a client window: the
# window's ancestor just below the root.
frame_of() {
  local window=$1 parent
  for _ in $(seq 10); do
    parent=$(xwininfo -children -id "$window" | awk '/Parent window id:/ {print $4}')
    [ -n "$parent" ] || return 1
    if [ "$parent" = "$root" ]; then
      echo "$window"
      return 0
    fi
    window=$parent
  done
  return 1
}

# A window is centred on the screen, its title bar and frame included, once
# the window manager has framed it: the frame's centre lies within a pixel
# of the screen's (openbox here reserves no part of the screen).
centred_on_screen() {
  local window=$1 name=$2 frame x y w h dx dy
  for _ in $(seq 50); do
    frame=$(frame_of "$window") || fail "no frame around the $name"
    read -r x y w h < <(client_area "$frame")
    # Twice the distances, in whole pixels.
    dx=$((2 * x + w - screen_w)) dy=$((2 * y + h - screen_h))
    [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] && return 0
    sleep 0.1
  done
  fail "the $name's frame (${w}x$h at $x,$y) is not centred on the ${screen_w}x$screen_h screen"
}

# openbox draws a caption in its title bar, between the window's icon and
# the three buttons, in white DejaVu Sans Bold of 8 points (openbox-rc.xml).
# A caption shows whole when its white ink is as wide as the caption drawn
# in that font; a cut one ends in an ellipsis and is narrower.
title_font=$(fc-match -f '%{file}' 'DejaVu Sans:bold')
# A box may still be moving to its place: look at it once it is centred.
caption_shows_whole() {
  local window=$1 caption=$2 name=$3 x y w h
  read -r x y w h < <(client_area "$window")
  import -window root -crop "$((w - 24 - 58))x14+$((x + 24))+$((y - 17))" +repage \
    "$work/screens/title-$name.png"
  local shown drawn
  shown=$(convert "$work/screens/title-$name.png" -fill black -fuzz 10% +opaque white \
            -bordercolor black -border 1 -trim -format '%w' info:)
  drawn=$(convert -font "$title_font" -pointsize 8 -density 96 "label:$caption" -trim \
            -format '%w' info:)
  [ "$shown" -ge $((drawn - 2)) ] ||
    fail "the title bar of '$caption' ($w pixels wide) shows $shown of its $drawn pixels"
}

# Where the controls are, in the window's client area.
edit_x=96 edit_y=184 edit_w=213 edit_h=21
go_x=$((96 + 113 / 2)) go_y=$((220 + 29 / 2))
close_x=$((224 + 113 / 2)) close_y=$((220 + 29 / 2))
bar_x=96 bar_y=256 bar_w=241 bar_h=16
join_x=250 join_y=29
banner_x=$((16 + 313 / 2)) banner_y=$((288 + 41 / 2))

title='^Quorvel - File Splitter$'

# Starts the program, with a file size limit in KB when one is given (0:
# none) and the rest as its command line, and finds its window.
launch() {
  local limit=${1:-0}
  shift || true
  # The pointer away from where the window comes, so that no control is ever
  # drawn hovered.
  xdotool mousemove --sync 0 0
  if [ "$limit" -gt 0 ]; then
    (ulimit -f "$limit" && exec "$program" "$@") &
  else
    "$program" "$@" &
  fi
  app_pid=$!
  main=$(window_titled "$title") || fail "the main window did not appear"
  local width height
  read -r origin_x origin_y width height < <(client_area "$main")
  [ "$width" = 343 ] && [ "$height" = 343 ] || fail "client area is ${width}x$height, not 343x343"
  centred_on_screen "$main" "main window"
  xdotool windowfocus --sync "$main"
}

# Presses "Close" and makes sure the program ends with exit code 0.
close_program() {
  click_at $close_x $close_y
  local status=0
  timeout 10 tail --pid="$app_pid" -f /dev/null || fail "the program did not end after Close"
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" = 0 ] || fail "the program ended with exit code $status"
}

step=launch
cd "$work/files"
launch
settled_picture 96 0 247 343 plain-start
shot launched
# Inside the frames, to leave out the focus frame's colour.
control_picture $((edit_x + 3)) $((edit_y + 3)) $((edit_w - 6)) $((edit_h - 6)) edit-empty
control_picture $((bar_x + 2)) $((bar_y + 2)) $((bar_w - 4)) $((bar_h - 4)) bar-empty

# WM_CLASS holds the instance, the program's name as the entry runs it, and
# the class, which the entry names as the one its windows carry.
step=window-class
entry_exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop_entry")
entry_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
[ -n "$entry_class" ] || fail "the desktop entry names no StartupWMClass"
wm_class=$(xprop -id "$main" WM_CLASS)
[ "$wm_class" = "WM_CLASS(STRING) = \"$(basename "$entry_exec")\", \"$entry_class\"" ] ||
  fail "the window's $wm_class, the desktop entry's StartupWMClass '$entry_class'"

step=split
head -c 3600000 /dev/urandom >report.doc
cp report.doc "$work/original.doc"
click_at $((edit_x + 20)) $((edit_y + edit_h / 2))
xdotool type --delay 2 "$work/files/report.doc"
shot typed-source
click_at $go_x $go_y
box=$(window_titled '^Information') || fail "no Information box after the split"
shot split-done
centred_on_screen "$box" "Information box"
caption_shows_whole "$box" Information done
press_in_box "$box" Return
gone '^Information' || fail "Enter did not close the Information box"

# 1400 KB segments: two full ones and the rest.
for segment in 1:1433600 2:1433600 3:732800; do
  name=report.doc.${segment%%:*}.fss
  [ -f "$name" ] || fail "no segment file $name"
  [ "$(stat -c %s "$name")" = "${segment#*:}" ] || fail "$name holds $(stat -c %s "$name") bytes"
done
[ ! -e report.doc.4.fss ] || fail "a fourth segment was written"
printf 'File Splitter\r\nVersion 1.00\r\n*Warning* Don'"'"'t modify!\r\nreport.doc\r\n3\r\n' >"$work/expected.fsm"
cmp report.doc.fsm "$work/expected.fsm" || fail "the main file differs from the expected five lines"
picture_becomes $((edit_x + 3)) $((edit_y + 3)) $((edit_w - 6)) $((edit_h - 6)) edit-after-split \
  edit-empty || fail "the file name was not cleared after the split"
picture_becomes $((bar_x + 2)) $((bar_y + 2)) $((bar_w - 4)) $((bar_h - 4)) bar-after-split \
  bar-empty || fail "the progress bar was not set back to 0"
shot after-split

step=join
rm report.doc
click_at $join_x $join_y
click_at $((edit_x + 20)) $((edit_y + edit_h / 2))
xdotool type --delay 2 "$work/files/report.doc.fsm"
shot typed-main-file
click_at $go_x $go_y
box=$(window_titled '^Information') || fail "no Information box after the join"
shot join-done
centred_on_screen "$box" "Information box"
caption_shows_whole "$box" Information complete
press_in_box "$box" Return
gone '^Information' || fail "Enter did not close the Information box"
[ -f report.doc ] || fail "the join did not recreate report.doc"
cmp report.doc "$work/original.doc" || fail "the joined file differs from the original"

step=no-name
picture_becomes $((edit_x + 3)) $((edit_y + 3)) $((edit_w - 6)) $((edit_h - 6)) edit-after-join \
  edit-empty || fail "the file name was not cleared after the join"
click_at $go_x $go_y
box=$(window_titled '^Error') || fail "no Error box for a missing name"
shot no-name
centred_on_screen "$box" "Error box"
caption_shows_whole "$box" Error no-name
press_in_box "$box" Return
gone '^Error' || fail "Enter did not close the Error box"

step=close
close_program

# A segment beyond the file size limit: the write fails and is reported in
# the general failure report, whose caption is the title; the program lives.
step=file-size-limit
rm -f report.doc.*
launch 1000
click_at $((edit_x + 20)) $((edit_y + edit_h / 2))
xdotool type --delay 2 "$work/files/report.doc"
click_at $go_x $go_y
report=
for _ in $(seq 100); do
  report=$(xdotool search --onlyvisible --name "$title" | grep -vx "$main" | head -n1) || true
  [ -n "$report" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the program died at the file size limit"
  sleep 0.1
done
[ -n "$report" ] || fail "no failure report for a write beyond the file size limit"
shot file-size-limit
centred_on_screen "$report" "failure report"
caption_shows_whole "$report" "Quorvel - File Splitter" failure-report
press_in_box "$report" Return
for _ in $(seq 50); do
  xdotool search --onlyvisible --name "$title" | grep -qvx "$main" || break
  sleep 0.1
done
close_program

# "End Process" from the window manager (SIGTERM) during a split of 24,576
# segments of 1 KB, once the first is there: the program removes what it
# was writing, keeps the finished segments whole, writes no main file and
# ends by the signal, 128 + 15.
step=end-process
rm -f report.doc.*
head -c $((24 * 1024 * 1024)) /dev/urandom >big.bin
launch
click_at $((96 + 8 + 7)) $((56 + 50 + 8))
click_at $((96 + 124 + 20)) $((56 + 72 + 11))
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 2 1
click_at $((edit_x + 20)) $((edit_y + edit_h / 2))
xdotool type --delay 2 "$work/files/big.bin"
click_at $go_x $go_y
for _ in $(seq 1500); do
  [ -e big.bin.1.fss ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its first segment"
  sleep 0.01
done
[ -e big.bin.1.fss ] || fail "no first segment"
kill -TERM "$app_pid"
status=0
timeout 30 tail --pid="$app_pid" -f /dev/null || fail "the program did not end on SIGTERM"
wait "$app_pid" || status=$?
app_pid=
[ "$status" = 143 ] || fail "the program ended with exit code $status, not 143"
[ ! -e big.bin.fsm ] || fail "a main file was written"
[ ! -e big.bin.24576.fss ] || fail "the split ran to its end before the signal"
hidden=$(ls -A | grep '^\.' || true)
[ -z "$hidden" ] || fail "left behind: $hidden"
for segment in big.bin.*.fss; do
  number=${segment#big.bin.}
  number=${number%.fss}
  cmp -s -n 1024 -i $(((number - 1) * 1024)):0 big.bin "$segment" && [ "$(stat -c %s "$segment")" = 1024 ] ||
    fail "$segment is not whole"
done
rm -f big.bin*

# Qt's own options change nothing: the same title, style, direction and
# controls as a start without them (the animation left out).
step=command-line
launch 0 -qwindowtitle X -reverse -style windows
picture_becomes 96 0 247 343 with-options plain-start ||
  fail "options on the command line changed the window"

# One opening of the web site for a click on the banner, and one for a
# double click, made far enough from the click that it cannot pair with it.
# The program handles the clicks in order, so once Close has ended it every
# opening has started its xdg-open, which has written its line once it has
# ended too.
step=banner
rm -f "$work/opened"
click_at $((banner_x - 60)) $banner_y
point_at $((banner_x + 60)) $banner_y
xdotool click --repeat 2 --delay 80 1
close_program
for _ in $(seq 100); do
  pgrep -f -- "$work/bin/xdg-open" >/dev/null || break
  sleep 0.1
done
! pgrep -f -- "$work/bin/xdg-open" >/dev/null || fail "xdg-open still runs"
[ "$(wc -l <"$work/opened" 2>/dev/null || echo 0)" = 2 ] ||
  fail "a click and a double click opened the web site $(wc -l <"$work/opened" 2>/dev/null || echo 0) times, not twice"
echo "split, join, the missing name, the file size limit, SIGTERM, the captions, the places, the command line, the banner and Close work in the real window"
