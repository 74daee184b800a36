#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A translator's two checks of one language, drawn offscreen by the tests'
# harness (build it first: tools/build.sh build -DBUILD_TESTING=ON).
#
#   tools/translator.sh shots CODE FOLDER   every screen in each state, its
#                                           notices and key cards, as PNG files
#   tools/translator.sh rooms CODE          every text with less than 4 px to
#                                           spare: its room and its width
#
# ZVORTAN_BUILD names another build folder than build/.
set -euo pipefail

usage() {
    sed -n '6,10s/^# \{0,1\}//p' "$0" >&2
    exit 2
}
[ $# -ge 2 ] || usage
what=$1 code=$2
tests=${ZVORTAN_BUILD:-$(dirname "$0")/../build}/zvortan_tests
[ -x "$tests" ] || { echo "translator.sh: no $tests; build with -DBUILD_TESTING=ON" >&2; exit 2; }
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy ZVORTAN_CHECK_LANGUAGE=$code

case $what in
shots)
    [ $# -eq 3 ] || usage
    mkdir -p "$3"
    # A text still untranslated fails the test, and is drawn all the same.
    ZVORTAN_SHOTS=$(cd "$3" && pwd) "$tests" --gtest_brief=1 \
        --gtest_filter="Words.forTranslators*:Shipped/EveryScreen.*/$code" >/dev/null || true
    count=$(find "$3" -maxdepth 1 -name '*.png' | wc -l)
    [ "$count" -gt 0 ] || { echo "translator.sh: nothing drawn; is $code in po/LINGUAS and built?" >&2; exit 1; }
    echo "$count pictures in $3"
    ;;
rooms)
    [ $# -eq 2 ] || usage
    "$tests" --gtest_filter="Words.forTranslators*" | sed -n '/^Texts of /,/^\[/p' | sed '$d'
    ;;
*) usage ;;
esac
