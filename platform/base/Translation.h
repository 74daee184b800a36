// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The player's words. Russian is the game's own language: with no other
// chosen, every text is the one the layout or the code holds.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A text for translation: where it is seen (screen and element, as the
// translator reads it) and the words themselves.
struct Text {
    const char* context;
    const char* source;
};

// Marks a text for xgettext (--keyword=mark:1c,2), which puts it into
// po/zvortan.pot.
constexpr Text mark(const char* context, const char* source) {
    return {context, source};
}

// The words in the chosen language, or the source when it has none for them.
std::string tr(const Text& text);
std::string tr(const char* context, const std::string& source);
// The same with its %1 (a number or a path) filled in.
std::string tr(const Text& text, const std::string& arg);
std::string tr(const Text& text, const std::string& arg1, const std::string& arg2);

// Chooses once, before anything is drawn: `requested` (from --language) if
// a shipped language speaks it, else the desktop's choice (desktopChoice in
// Languages.cpp), from `desktop` or, without it, Qt's list of the system's
// languages. Returns the code of the language loaded, empty when the game's
// own Russian stays.
std::string chooseLanguage(std::string_view requested);
std::string chooseLanguage(std::string_view requested, const std::vector<std::string>& desktop);
// The code chooseLanguage() loaded last, empty for the game's own Russian.
std::string chosenLanguage();
// Qt's own texts (a message box's buttons, a text box's menu) in the same
// language: once, when the first box shows or after the first frame, as
// they would only hold that frame back.
void installToolkitLanguage();
// Every code --language takes as it is, Russian's "ru" included, in order.
const std::vector<std::string>& languageCodes();
// The shipped code --language `requested` gives ("pt" → "pt_BR"), empty
// when none.
std::string languageCode(std::string_view requested);

} // namespace platform
