// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {

namespace {

// Where the build puts the compiled translations, one zvortan_<code>.qm each.
constexpr const char* kTranslations = ":/i18n";

struct Translators {
    QTranslator game;
    QTranslator toolkit;
    QString code;
    bool loaded = false;
    bool toolkitLoaded = false;
};

Translators& translators() {
    static Translators t;
    return t;
}

QString gameFile(const QString& code) {
    return QStringLiteral("%1/zvortan_%2.qm").arg(kTranslations, code);
}

// "de-AT" → "de_AT" then "de": the whole name first, then its language alone.
QStringList candidates(QString name) {
    name.replace('-', '_');
    QStringList out{name};
    if (const qsizetype cut = name.indexOf('_'); cut > 0) {
        out << name.left(cut);
    }
    return out;
}

bool isGameOwn(const QString& name) {
    return name == "C" || name == "POSIX" || name == "ru" || name.startsWith("ru_");
}

QString firstTranslated(const QStringList& wanted) {
    for (const QString& entry : wanted) {
        for (const QString& code : candidates(entry)) {
            if (isGameOwn(code)) {
                return {};
            }
            if (QFile::exists(gameFile(code))) {
                return code;
            }
        }
    }
    return {};
}

QString translated(const char* context, const char* source) {
    const Translators& t = translators();
    if (t.loaded) {
        QString words = t.game.translate(context, source);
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

std::string tr(const Text& text, const std::string& arg1, const std::string& arg2) {
    return translated(text.context, text.source)
        .arg(QString::fromStdString(arg1), QString::fromStdString(arg2))
        .toStdString();
}

std::string chooseLanguage(std::string_view requested) {
    Translators& t = translators();
    const QStringList wanted =
        requested.empty()
            ? QLocale::system().uiLanguages()
            : QStringList{QString::fromUtf8(requested.data(), qsizetype(requested.size()))};
    t.code = firstTranslated(wanted);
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

void installLanguage() {
    Translators& t = translators();
    QCoreApplication::removeTranslator(&t.game);
    QCoreApplication::removeTranslator(&t.toolkit);
    if (t.loaded) {
        QCoreApplication::installTranslator(&t.game);
    }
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
        // Below the game's own, which are looked up first.
        QCoreApplication::removeTranslator(&t.game);
        QCoreApplication::installTranslator(&t.toolkit);
        QCoreApplication::installTranslator(&t.game);
    }
}

std::string shippedLanguages() {
    QStringList codes;
    for (const QString& file : QDir(kTranslations).entryList({"zvortan_*.qm"}, QDir::Files)) {
        codes << file.mid(8, file.size() - 8 - 3);
    }
    return codes.join(' ').toStdString();
}

} // namespace platform
