// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The player's words. Russian is the game's own language: with no other
// chosen, every text is the one the layout or the code holds.

#include <string>
#include <string_view>

namespace platform {

// A text for translation: where it is seen (screen and element, as the
// translator reads it) and the words themselves.
struct Text {
    const char* context;
    const char* source;
};

// Marks a text for tools/extract_texts.py, which puts it into po/zvortan.pot.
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
// given, else the first of the desktop's languages that the game has words
// for; Russian, C and POSIX stop the search, as they are the game's own.
// Returns the code of the language loaded, empty when the game's own stays.
std::string chooseLanguage(std::string_view requested);
// The code chooseLanguage() loaded last, empty for the game's own Russian.
std::string chosenLanguage();
// Hands the chosen words to the toolkit once it has started, for what the
// platform translates through QCoreApplication::translate.
void installLanguage();
// Qt's own texts (a message box's buttons, a text box's menu) in the same
// language: once, when the first box shows or after the first frame, as
// they would only hold that frame back.
void installToolkitLanguage();
// The languages shipped besides Russian, as codes ("de", "pt_BR").
std::string shippedLanguages();

} // namespace platform
