#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The game in the desktop's language, in real windows on a private virtual X
# server: LANGUAGE=de and LANG=fr_FR.UTF-8 each give the menu and help in
# that language and a failure box in it; --language wins over LANGUAGE; a
# desktop in a language the game has no words for (Swahili) gets English.
# Desktops in Chinese, Japanese, Korean, Greek and Turkish show the menu's
# title in their script, and buttons drawn otherwise than the Russian menu's.
#
#   tests/blackbox/language.sh [path-to-zvortan] [screenshot-dir]
#
# With a folder, it keeps English screenshots there (the README's).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/zvortan}
shots=${2:-}

. "$here/lib.sh"
need_tools Xvfb xdotool xwininfo import compare python3
check_program
if [ -n "$shots" ]; then
    mkdir -p "$shots" && shots=$(cd "$shots" && pwd) || exit 2
fi
readonly WINDOW_WAIT=30 EXIT_WAIT=20

begin_run language
copy_program
start_xvfb

fresh_copy() {
    game_dir=$tmp/$1
    rm -rf "$game_dir"
    cp -a "$base" "$game_dir"
}

shot() {
    [ -n "$shots" ] || return 0
    geom "$2" && import -silent -window root -crop "${gw}x${gh}+${gx}+${gy}" +repage "PNG24:$shots/$1" 2>/dev/null
}

# name | environment | arguments | menu's title | help's title | failure box's title | screenshots
cases=(
    "LANGUAGE=de|LANGUAGE=de LC_ALL= LC_MESSAGES=||Z-VORTAN 99 - Hauptmenü|Hilfe|Programmfehler|"
    "LANG=fr_FR.UTF-8|LANGUAGE= LC_ALL= LC_MESSAGES= LANG=fr_FR.UTF-8||Z-VORTAN 99 - Menu principal|Aide|Erreur de l'application|"
    "--language en over LANGUAGE=de|LANGUAGE=de|--language en|Z-VORTAN 99 - Main menu|Help|Application Error|en"
    "LANGUAGE=sw, LANG=sw_KE.UTF-8|LANGUAGE=sw LC_ALL= LC_MESSAGES= LANG=sw_KE.UTF-8||Z-VORTAN 99 - Main menu|Help||"
)

for row in "${cases[@]}"; do
    IFS='|' read -r name GAME_LOCALE GAME_ARGS menu_title help_title box_title prefix <<<"$row"
    export GAME_LOCALE GAME_ARGS
    fresh_copy "${name//[^a-zA-Z0-9]/_}"
    start_game
    if intro=$(wait_window "Z-VORTAN 99"); then
        [ -n "$prefix" ] && { sleep 4; shot "$prefix-01-intro.png" "$intro"; }
        # Escape, as the title letters that fly past take clicks of their own.
        press "$intro" Escape
    fi
    if menu=$(wait_window "$menu_title"); then
        pass "$name: the menu is \"$menu_title\""
        shot "$prefix-02-menu.png" "$menu"
        click "$menu" 60 140
        if help=$(wait_window "$help_title"); then
            pass "$name: its help is \"$help_title\""
            shot "$prefix-07-help.png" "$help"
        else
            fail "$name: no help titled \"$help_title\": [$(shown_names)]"
        fi
    else
        fail "$name: no menu titled \"$menu_title\": [$(shown_names)]"
        game_log
    fi
    stop_game

    # A sound that won't open stops the start with a box in the same language.
    [ -n "$box_title" ] || continue
    rm "$game_dir/sounds/intro1.wav"
    start_game
    if box=$(wait_window "$box_title"); then
        pass "$name: the failure box is \"$box_title\""
        xdotool key --window "$box" Return 2>/dev/null
    else
        fail "$name: no failure box titled \"$box_title\": [$(shown_names)]"
    fi
    stop_game
done
unset GAME_LOCALE GAME_ARGS

# The menu's window title in a language, from its PO file.
menu_title_in() {
    python3 - "$here/../../po/$1.po" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
entry = re.search(r'msgctxt "Unit1/window"\nmsgid "[^"]*"\nmsgstr "([^"]*)"', text)
print(entry.group(1) if entry else "")
PY
}

# The menu as a language's desktop shows it, into $tmp/menu-CODE.png.
menu_in() { # code
    GAME_LOCALE="LANGUAGE=$1 LC_ALL= LC_MESSAGES= LANG=$1.UTF-8" GAME_ARGS=
    export GAME_LOCALE GAME_ARGS
    fresh_copy "script_$1"
    start_game
    if intro=$(wait_window "Z-VORTAN 99"); then
        press "$intro" Escape
    fi
    menu=$(wait_window "$2") && geom "$menu" && sleep 1 &&
        import -silent -window root -crop "${gw}x${gh}+${gx}+${gy}" +repage "PNG24:$tmp/menu-$1.png"
    local found=$?
    stop_game
    return $found
}

if menu_in ru "Z-VORTAN 99 - Главное меню"; then
    # code | a letter of its script in the menu's title
    scripts=("zh_CN|\p{Han}" "ja|[\p{Han}\p{Katakana}\p{Hiragana}]" "ko|\p{Hangul}" "el|\p{Greek}"
             "tr|[ğüşıöçİĞÜŞÖÇ]")
    for row in "${scripts[@]}"; do
        IFS='|' read -r code letter <<<"$row"
        if [ ! -f "$here/../../po/$code.po" ]; then
            fail "$code: no po/$code.po"
            continue
        fi
        title=$(menu_title_in "$code")
        if ! grep -qP "$letter" <<<"$title"; then
            fail "$code: the menu's title \"$title\" has no letter of its script"
        elif ! menu_in "$code" "$title"; then
            fail "$code: no menu titled \"$title\": [$(shown_names)]"
        elif [ "$(compare -metric AE "$tmp/menu-ru.png" "$tmp/menu-$code.png" null: 2>&1)" = 0 ]; then
            fail "$code: the menu's buttons are the Russian ones"
        else
            pass "$code: the menu is \"$title\", its buttons in its own words"
        fi
    done
    unset GAME_LOCALE GAME_ARGS
else
    fail "no Russian menu to compare with: [$(shown_names)]"
fi

finish
