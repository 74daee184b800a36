// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/Translation.h"

#include "platform/base/private/Languages.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>
#include <sstream>

namespace platform {

namespace {

// Where the build puts the compiled translations, one zvortan_<code>.qm each.
constexpr const char* kTranslations = ":/i18n";

// Between calls `code` is non-empty exactly when `loaded` is true: chooseLanguage() clears it
// again when the file can't be loaded.
struct Translators {
    QTranslator game;
    QTranslator toolkit;
    QString code;
    bool loaded = false;
    // Says that loading was tried, not that it worked: it turns true even for a language Qt has no
    // texts in, so the search isn't repeated.
    bool toolkitLoaded = false;
};

Translators& translators() {
    static Translators t;
    return t;
}

QString gameFile(const QString& code) {
    return QStringLiteral("%1/zvortan_%2.qm").arg(kTranslations, code);
}

QString translated(const char* context, const char* source) {
    const Translators& t = translators();
    if (t.loaded) {
        // lconvert reads a PO file's msgctxt as Qt's disambiguation, under
        // no context of its own.
        QString words = t.game.translate("", source, context);
        // An empty answer means the file has no words for this text, and the source is returned
        // below instead.
        if (!words.isEmpty()) {
            return words;
        }
    }
    return QString::fromUtf8(source);
}

} // namespace

std::string tr(const Text& text) {
    return translated(text.context, text.source).toStdString();
}

std::string tr(const char* context, const std::string& source) {
    return translated(context, source.c_str()).toStdString();
}

std::string tr(const Text& text, const std::string& arg) {
    return translated(text.context, text.source).arg(QString::fromStdString(arg)).toStdString();
}

// Both arguments go in with one call. Chained one-argument calls would search the first argument's
// text too, and a path holding "%2" would be filled by the second.
std::string tr(const Text& text, const std::string& arg1, const std::string& arg2) {
    return translated(text.context, text.source)
        .arg(QString::fromStdString(arg1), QString::fromStdString(arg2))
        .toStdString();
}

// The desktop's languages are asked for only when the request names no shipped one. The call with
// the found code goes to the two-argument overload, so this function doesn't call itself.
std::string chooseLanguage(std::string_view requested) {
    if (std::string code = languageCode(requested); !code.empty()) {
        return chooseLanguage(code, {});
    }
    std::vector<std::string> desktop;
    for (const QString& name : QLocale::system().uiLanguages()) {
        desktop.push_back(name.toStdString());
    }
    return chooseLanguage({}, desktop);
}

std::string chooseLanguage(std::string_view requested, const std::vector<std::string>& desktop) {
    Translators& t = translators();
    std::string code = languageCode(requested);
    if (code.empty()) {
        code = desktopChoice(desktop, languageCodes());
    }
    // The toolkit's translator belongs to the language chosen before, so it comes off first;
    // clearing the flag below lets installToolkitLanguage() run again for the new one.
    if (t.toolkitLoaded) {
        QCoreApplication::removeTranslator(&t.toolkit);
    }
    // Russian needs no file, as the sources are Russian: the code goes empty, load() is skipped
    // and `loaded` is false. A code such as "de" loads zvortan_de.qm.
    t.code = code == "ru" ? QString() : QString::fromStdString(code);
    t.loaded = !t.code.isEmpty() && t.game.load(gameFile(t.code));
    t.toolkitLoaded = false;
    if (!t.loaded) {
        t.code.clear();
    }
    return t.code.toStdString();
}

std::string chosenLanguage() {
    return translators().code.toStdString();
}

void installToolkitLanguage() {
    Translators& t = translators();
    if (!t.loaded || t.toolkitLoaded) {
        return;
    }
    t.toolkitLoaded = true;
    // Debian's qt6-translations-l10n; a language it lacks keeps Qt's English.
    if (t.toolkit.load(QStringLiteral("qtbase_") + t.code,
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&t.toolkit);
    }
}

const std::vector<std::string>& languageCodes() {
    // po/LINGUAS, from the build: listing the resources costs milliseconds.
    static const std::vector<std::string> codes = [] {
        // Russian goes in by hand and is skipped in the build's list, so that it is there exactly
        // once: a list of "ru de" gives "de", "ru".
        std::vector<std::string> out{"ru"};
        std::istringstream words(ZVORTAN_LANGUAGES);
        for (std::string code; words >> code;) {
            if (code != "ru") {
                out.push_back(code);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return codes;
}

std::string languageCode(std::string_view requested) {
    return shippedFor(requested, languageCodes());
}

} // namespace platform
