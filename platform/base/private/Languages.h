// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which of the shipped languages a player gets, from a code or the
// desktop's list of languages. No toolkit here: the shipped codes are
// passed in, so the rules hold whatever the build carries.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The shipped code that speaks `name`, empty when none does. `name` is a
// language, with a region or a script if it likes ("de", "de_AT", "de-AT",
// "zh-Hant-HK", "ja-Jpan-JP"): the exact code first, else the language
// alone ("de_AT" takes "de"), else a variant of it ("pt_PT" and "pt" take
// "pt_BR"; "zh_HK", "zh_MO" and Traditional script take "zh_TW", any other
// Chinese "zh_CN"). A name that is no language code ("DE", "german", "")
// matches nothing.
std::string shippedFor(std::string_view name, const std::vector<std::string>& shipped);

// The desktop's choice, from its languages in order of preference (Qt's
// uiLanguages): the first the game has words for, where Russian, C and
// POSIX count as Russian ("ru"); English when none has a translation.
std::string desktopChoice(const std::vector<std::string>& desktop,
                          const std::vector<std::string>& shipped);

} // namespace platform
