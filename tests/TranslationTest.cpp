// SPDX-License-Identifier: GPL-3.0-or-later
// The game in each shipped language: every text fits the room its element
// has today, in the face that draws it, with every letter in that face; every
// screen in each state shows its words in that language and, in the Latin
// scripts, no Cyrillic at all; and under Russian, C or POSIX every screen is
// the one drawn without translations.
#include "platform/base/Translation.h"
#include "Harness.h"
#include "NoSettings.h"
#include "game/BestScore.h"
#include "game/Unit2.h"
#include "game/Unit3.h"
#include "game/Unit5.h"
#include "game/Unit6.h"
#include "platform/elements/Controls.h"
#include "platform/media/FontFaces.h"
#include "platform/media/Fonts.h"
#include "platform/program/private/KeyCard.h"
#include "platform/view/FormView.h"
#include "platform/view/KeyCardView.h"
#include "screens/Unit1.h"
#include "screens/Unit4.h"
#include "screens/Unit7.h"
#include "screens/Unit8.h"
#include "screens/Unit9.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

using namespace platform;

namespace {

// Measures the texts of a table in each shipped language against the room and the face they have,
// then walks the running game through its states and compares what is visible with the same table.
// The language is chosen for the whole process: tr() answers in whichever one chooseLanguage() set
// last. The measuring tests therefore start one Program for its elements and faces and switch
// languages under it, while the tests that look at screens choose first and build a new Program
// afterwards. The Words fixture owns that Program and goes back to Russian when a test ends.
constexpr int kTick = 40;
// Time up is reached in the race by advancing 51 of these, 76,500 ms.
constexpr int kClockTick = 1500;

// One row of the table tools/extract_texts.py writes beside the template.
struct Entry {
    QString context;
    QString source;
    // Negative means not given. An entry is measured by its room or by its lines at a width; one
    // with neither fails the fit test unless unbounded() excuses it.
    int room = -1;  // pixels, or
    int lines = -1; // a text box's lines at `width`
    int width = -1;
    QString font; // the element whose face draws it, "notice", or its own
    QString arg;  // the widest %1
};

// A file that does not open fails the test but does not end it: the caller gets an empty document.
QJsonDocument readJson(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QJsonDocument::fromJson(file.readAll());
}

// Read once and kept, so the reference stays good for the whole run. The rows hold source texts
// only and do not depend on the language; shown() translates at each call.
const std::vector<Entry>& table() {
    static const std::vector<Entry> rows = [] {
        std::vector<Entry> out;
        for (const QJsonValue& v : readJson(ZVORTAN_TEXTS_TABLE).array()) {
            const QJsonObject o = v.toObject();
            // The default of -1 keeps a missing number apart from a real 0.
            out.push_back({o["context"].toString(), o["source"].toString(), o["room"].toInt(-1),
                           o["lines"].toInt(-1), o["width"].toInt(-1), o["font"].toString(),
                           o["arg"].toString()});
        }
        return out;
    }();
    return rows;
}

// Texts measured by no one here: drawn by the window manager, the system's
// message box or the terminal, or by the key card, which measures its own.
bool unbounded(const QString& context) {
    // Read once. A listed name matches at the start of a context or as its last part after a
    // slash: a listed "window" would cover "Unit1/window".
    static const QJsonArray prefixes =
        readJson(QString(ZVORTAN_DATA_DIR) + "/po/rooms.json").object()["unbounded"].toArray();
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const QJsonValue& p) {
        return context.startsWith(p.toString()) || context.endsWith("/" + p.toString());
    });
}

// The shipped translations: every code but the game's own Russian.
std::vector<std::string> languages() {
    std::vector<std::string> out = languageCodes();
    out.erase(std::remove(out.begin(), out.end(), "ru"), out.end());
    return out;
}

// Every script but Ukrainian's has no Cyrillic letter at all.
bool withoutCyrillic(const std::string& code) {
    return code != "uk";
}

// One character in U+0400 to U+04FF, the block with the Russian and Ukrainian letters, is enough.
bool hasCyrillic(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF; });
}

// Gives the text in the language chosen at the moment of the call, so the result must not be kept
// across chooseLanguage(). With the widest argument in place of %1, the text is measured at its
// longest.
QString shown(const Entry& e) {
    // The UTF-8 copy of the context is a temporary, and its pointer holds only until this
    // statement ends.
    QString text =
        QString::fromStdString(tr(e.context.toUtf8().constData(), e.source.toStdString()));
    return e.arg.isEmpty() ? text : text.arg(e.arg);
}

// Compares the bare file name of the layout, so "Unit7" finds a form whose layout is
// ".../Unit7.json". It throws when there is none, so a wrong unit name in the table ends the test
// instead of passing unseen.
TForm& screenOf(Application& app, const QString& unit) {
    for (const auto& form : app.screens().forms()) {
        if (std::filesystem::path(form->layoutName()).stem().string() == unit.toStdString()) {
            return *form;
        }
    }
    throw std::runtime_error("no screen " + unit.toStdString());
}

// The element a context names: "Unit7/Label1", "Unit2+Unit3/Label3/go".
Component* elementOf(Application& app, const QString& where) {
    const QStringList parts = where.split('/');
    if (parts.size() < 2) {
        return nullptr;
    }
    // A text shared by several units is looked up in the last one: "Unit2+Unit3/Label3/go" gives
    // Label3 of Unit3, and the third part plays no role.
    return screenOf(app, parts[0].split('+').last()).find(parts[1].toStdString());
}

// Push buttons, speed buttons, text boxes and notices are drawn in the
// screens' default face, the notice in its own.
Font faceOf(Application& app, const Entry& e) {
    // Asked before elementOf(), because a context such as "Notice/volume" names no screen and
    // screenOf() would throw on it.
    if (e.font == "notice") {
        Font notice;
        notice.Name = "Arial";
        notice.Height = 16;
        notice.Bold = true;
        return notice;
    }
    // The entry may borrow another element's face; with none named, its own context says which
    // element draws it.
    Component* c = elementOf(app, e.font.isEmpty() ? e.context : e.font);
    // The cast also gives null for a null pointer, so an element that was not found and one that
    // is not a label both end at the default face below.
    if (auto* label = dynamic_cast<Label*>(c)) {
        return label->Font;
    }
    return Font{};
}

// Lays the text out as a word-wrapping box of this width would and counts the lines. Each line
// break in the text starts a paragraph with a layout of its own.
int wrappedLines(const QFont& font, const QString& text, int width) {
    int lines = 0;
    for (const QString& paragraph : text.split('\n')) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        // A word wider than the box is broken inside, so it adds lines here rather than running
        // past the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // The width has to be set before the next createLine(), since it decides how much text
        // this line takes and where the next begins.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
        }
        layout.endLayout();
        // A paragraph counts for one line at least, so a blank line takes its place: "a", a blank
        // and "b" make three.
        lines += std::max(1, layout.lineCount());
    }
    return lines;
}

// Room a text leaves at each end: to its neighbour or the window's edge, and
// on both sides of a centred caption, clear of a button's focus frame.
constexpr int kMargin = 4;

// Both button names are needed, as "/SpeedButton2" does not contain "/Button". Any other context
// has its spare room counted at one end only.
bool centred(const QString& context) {
    return context.contains("/Button") || context.contains("/SpeedButton") ||
           context.startsWith("Notice/");
}

// A screen as drawn now, into FOLDER/NAME-SCREEN.png.
void saveShot(TForm& form, const QString& folder, QString name) {
    // Each run of other characters becomes one underscore: "race, a crash" turns into
    // "race_a_crash". Slashes must go too, since a layout path can be part of the name and would
    // otherwise point into another folder.
    name.replace(QRegularExpression("[^A-Za-z0-9-]+"), "_");
    const QString screen = QString::fromStdString(std::filesystem::path(form.layoutName()).stem());
    const QString file = folder + "/" + name + "-" + screen + ".png";
    EXPECT_TRUE(viewOf(form).window()->grab().save(file)) << file.toStdString();
}

// Holds one Program at a time, made by start(). The settings guard and the removal of the record
// are member initialisers declared ahead of the Program, so both are done before one can start,
// and the guard is destroyed after it.
class Words : public ::testing::Test {
protected:
    // The chosen language outlives the Program, so without this the next test in the same process
    // would begin in the language this one ended with.
    void TearDown() override { start("ru"); }
    // The program as main() starts it under --language `code`.
    Program& start(const std::string& code) {
        // The order matters: the old Program goes first, so two never exist together, and the new
        // one is built after the choice, so that the texts it sets up are in that language.
        // References to the old Program end here.
        program.reset();
        chooseLanguage(code);
        program.emplace();
        return *program;
    }
    NoSettings noSettings;
    // The arcade's record as a new player has it, whatever tests ran before.
    bool noRecord = [] {
        // The overload with an error code does not throw, so a record that cannot be removed does
        // not stop the test here.
        std::error_code ignored;
        std::filesystem::remove(game::recordFile().path(), ignored);
        return true;
    }();
    std::optional<Program> program;
};

// The Program stays the Russian one throughout and lends only its elements' faces; the texts come
// from the table through shown(), which follows chooseLanguage().
TEST_F(Words, everyTextOfEveryLanguageFitsItsRoomInTheFaceThatDrawsIt) {
    Program& p = start("ru");
    ASSERT_TRUE(p.started());
    // Comes before any measuring, as a width is only worth something in the face that will draw
    // the text.
    awaitFonts();
    std::map<QString, std::string> widths; // for the record: each room, each language
    std::map<std::string, std::pair<int, std::string>> tightest;
    for (const std::string& code : languages()) {
        chooseLanguage(code);
        for (const Entry& e : table()) {
            if (unbounded(e.context)) {
                continue;
            }
            // Reported and passed over, because the -1 of a missing room would only give a
            // misleading width failure below.
            if (e.room < 0 && e.lines < 0) {
                ADD_FAILURE() << e.context.toStdString() << " has no room in po/rooms.json";
                continue;
            }
            const QString text = shown(e);
            const Font face = faceOf(*p.app, e);
            // Text boxes are judged by their number of lines and leave the loop here, so they have
            // no part in the pixel margins or the tightest list.
            if (e.lines > 0) {
                const int lines = wrappedLines(toQFont(face), text, e.width);
                EXPECT_LE(lines, e.lines) << code << ", " << e.context.toStdString() << ": "
                                          << lines << " lines in a box of " << e.lines;
                widths[e.context] += " " + code + ":" + std::to_string(lines);
                continue;
            }
            const int width = textSize(face, text.toStdString()).first;
            // A centred text shares its spare room between two sides, rounded down: 92 px in a
            // room of 100 leave 4 on each and pass, 93 leave 3 and fail. The same 93 px at one end
            // leave 7.
            const int spare = centred(e.context) ? (e.room - width) / 2 : e.room - width;
            EXPECT_GE(spare, kMargin)
                << code << ", " << e.context.toStdString() << " \"" << text.toStdString()
                << "\": " << width << " px in a room of " << e.room << " px";
            widths[e.context] += " " + code + ":" + std::to_string(width);
            // Only a smaller spare replaces the entry, so of equally tight texts the first in the
            // table is named.
            if (!tightest.count(code) || spare < tightest[code].first) {
                tightest[code] = {spare, e.context.toStdString()};
            }
        }
    }
    for (const auto& [context, row] : widths) {
        std::cout << "room " << context.toStdString() << row << '\n';
    }
    for (const auto& [code, room] : tightest) {
        std::cout << "tightest " << code << ": " << room.first << " px, " << room.second << '\n';
    }
}

// The stand-in that draws a character: the first of the face's families that
// has it. A scaled desktop goes without the bitmap faces.
std::optional<QString> drawingFamily(const Font& face, QChar c, bool scaled = false) {
    for (const FontStandIn& standIn : fontStandIns()) {
        if (standIn.face.toStdString() != face.Name) {
            continue;
        }
        for (const QString& family : standIn.families) {
            // Here a family that cannot scale smoothly is passed over, and the next in the list
            // gets its turn.
            if (scaled && !QFontDatabase::isSmoothlyScalable(family)) {
                continue;
            }
            QFont f = toQFont(face);
            f.setFamily(family);
            // The family the face came from: Qt adds a foundry to a name the
            // system has too ("P052 [UKWN]").
            const QRawFont raw = QRawFont::fromFont(f);
            // When a family is missing, Qt quietly supplies another font. Comparing the names
            // rejects that one, whose letters would otherwise be credited to the wrong family.
            if (raw.familyName() == family && raw.supportsCharacter(c)) {
                return family;
            }
        }
        return std::nullopt;
    }
    // A face without an entry in the list is taken to draw itself; the character is not looked up
    // in it.
    return QString::fromStdString(face.Name);
}

// Asks drawingFamily() for each letter and gathers the answers for the whole text. If one letter
// is only in the second family while the rest are in the first, the set holds two names and the
// text would be drawn in mixed faces.
TEST_F(Words, everyLetterOfEveryLanguageIsInTheOneFaceThatDrawsItsText) {
    Program& p = start("ru");
    ASSERT_TRUE(p.started());
    awaitFonts();
    for (const std::string& code : languages()) {
        chooseLanguage(code);
        for (const Entry& e : table()) {
            if (unbounded(e.context)) {
                continue;
            }
            const Font face = faceOf(*p.app, e);
            // Both desktops are tried, since leaving out the bitmap families can move some letters
            // of a text to another family and not the rest.
            for (const bool scaled : {false, true}) {
                const char* desktop = scaled ? " on a scaled desktop" : "";
                std::set<QString> families;
                for (QChar c : shown(e)) {
                    // A space leaves no ink, so it does not matter which family supplies it.
                    if (c.isSpace()) {
                        continue;
                    }
                    const auto family = drawingFamily(face, c, scaled);
                    EXPECT_TRUE(family) << code << ", " << e.context.toStdString() << desktop
                                        << ": no stand-in for " << face.Name << " has '"
                                        << QString(c).toStdString() << "'";
                    if (family) {
                        families.insert(*family);
                    }
                }
                // A set of none is allowed, for a text without letters; letters that no family has
                // were reported above.
                EXPECT_LE(families.size(), 1u) << code << ", " << e.context.toStdString()
                                               << " is drawn in several faces" << desktop;
            }
        }
    }
}

// The card measures its own texts: two columns, as wide as their widest
// lines, in a face of its own.
TEST_F(Words, theKeyCardOfEveryScreenFitsItAtZoomOneInItsOwnFaceInEveryLanguage) {
    Program& p = start("ru");
    ASSERT_TRUE(p.started());
    awaitFonts();
    // Makes sure the loops below go over the full number of screens and do not pass on a short
    // list.
    ASSERT_EQ(p.app->screens().forms().size(), 9u);
    for (const std::string& code : languages()) {
        chooseLanguage(code);
        std::string widest; // for the record: each screen's card and room
        for (const auto& form : p.app->screens().forms()) {
            const std::string screen = form->layoutName();
            // Asked for inside the language loop, after chooseLanguage(), so that the lines are
            // those of the language under test.
            const std::vector<KeyCardLine> lines =
                keyCardLines(p.app->screens().keyCardPlace(*form));
            const QSize card = keyCardSize(lines);
            const QSize room(form->ClientWidth(), form->ClientHeight());
            // The card has to fit inside the form's client area both ways; filling it exactly is
            // allowed.
            EXPECT_TRUE(card.width() <= room.width() && card.height() <= room.height())
                << code << ", " << screen << ": a card of " << card.width() << "x" << card.height()
                << " px in a room of " << room.width() << "x" << room.height();
            widest += " " + std::filesystem::path(screen).stem().string() + ":" +
                      std::to_string(card.width()) + "x" + std::to_string(card.height()) + "/" +
                      std::to_string(room.width()) + "x" + std::to_string(room.height());
            for (const KeyCardLine& line : lines) {
                // The keys are drawn bold and their meaning plain, so each cell is looked up in
                // its own face and has its own set of families. The two columns may differ in
                // family, the letters of one cell may not.
                const std::pair<QString, bool> cells[] = {{line.keys, true}, {line.what, false}};
                for (const auto& [text, bold] : cells) {
                    if (withoutCyrillic(code)) {
                        EXPECT_FALSE(hasCyrillic(text))
                            << code << ": \"" << text.toStdString() << "\" left untranslated";
                    }
                    std::set<QString> families;
                    for (QChar c : text) {
                        if (c.isSpace()) {
                            continue;
                        }
                        const auto family = drawingFamily(keyCardFace(bold), c);
                        EXPECT_TRUE(family)
                            << code << ", \"" << text.toStdString()
                            << "\": the card's face has no '" << QString(c).toStdString() << "'";
                        if (family) {
                            families.insert(*family);
                        }
                    }
                    EXPECT_LE(families.size(), 1u)
                        << code << ", \"" << text.toStdString() << "\" is drawn in several faces";
                }
            }
        }
        std::cout << "key card " << code << widest << '\n';
    }
}

// What a player sees on every screen now: window titles, captions of the
// visible elements, text boxes and notices.
std::vector<QString> visibleTexts(Application& app) {
    std::vector<QString> out;
    for (const auto& form : app.screens().forms()) {
        if (!form->Visible) {
            continue;
        }
        out.push_back(QString::fromStdString(form->Caption));
        out.push_back(QString::fromStdString(viewOf(*form).notice()));
        for (Component* c : form->components()) {
            // Components that are not controls have nothing to show and drop out at this cast.
            auto* control = dynamic_cast<Control*>(c);
            if (!control || !control->Visible) {
                continue;
            }
            if (auto* l = dynamic_cast<Label*>(c)) {
                out.push_back(QString::fromStdString(l->Caption));
            } else if (auto* b = dynamic_cast<Button*>(c)) {
                out.push_back(QString::fromStdString(b->Caption));
            } else if (auto* s = dynamic_cast<SpeedButton*>(c)) {
                out.push_back(QString::fromStdString(s->Caption));
            } else if (auto* m = dynamic_cast<Memo*>(c)) {
                // A text box gives one entry for each of its lines, not one for the whole text.
                for (const std::string& line : m->Lines) {
                    out.push_back(QString::fromStdString(line));
                }
            }
        }
    }
    return out;
}

// Runs with a language code as its parameter. The test has to call start() before anything else,
// since p() reaches into the Program without a check. look() examines whatever is visible at that
// moment and raises a counter that also numbers the pictures.
class EveryScreen : public Words, public ::testing::WithParamInterface<std::string> {
protected:
    Program& p() { return *program; }
    void press(TForm& form, Qt::Key key) {
        QWidget* window = viewOf(form).window();
        // Keys go to the widget with the focus, or to the window when none has it. The target is
        // picked once, so the release reaches the same widget even if the press moves the focus.
        // sendEvent() returns when the event has been handled, so the effect can be checked at
        // once.
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &up);
    }
    // Every text on screen in this state: in the language, and no Russian left.
    void look(const char* state) {
        SCOPED_TRACE(state);
        const std::string code = GetParam();
        // A translation may be spelt as another text's Russian ("Буууум!").
        std::set<QString> translations;
        // Gathered before the visible texts are judged, as each of them is compared with the
        // translations of all entries.
        for (const Entry& e : table()) {
            translations.insert(shown(e));
        }
        for (const QString& text : visibleTexts(*p().app)) {
            if (withoutCyrillic(code)) {
                EXPECT_FALSE(hasCyrillic(text)) << code << ": \"" << text.toStdString() << "\"";
            }
            for (const Entry& e : table()) {
                // A text counts as left over only if it is a source text, its own translation
                // differs, and no other entry is translated to the same words. This also works for
                // Ukrainian, where looking for Cyrillic letters tells nothing.
                if (text == e.source && shown(e) != e.source && !translations.count(text)) {
                    ADD_FAILURE() << code << ": \"" << text.toStdString() << "\" left untranslated";
                }
            }
        }
        // Before the counter goes up, so the first state is numbered 00.
        keepShots(state);
        ++looked;
    }
    // For tools/translator.sh: each state as PNG files, one a window shown.
    void keepShots(const char* state) {
        const char* folder = std::getenv("ZVORTAN_SHOTS");
        if (!folder) {
            return;
        }
        for (const auto& form : p().app->screens().forms()) {
            if (form->Visible) {
                saveShot(*form, folder, QString::asprintf("%02d-", looked) + state);
            }
        }
    }
    // Looks the text up in the language under test, so the same comparison holds for each
    // language; "Громкость: %1" with "9" gives the notice with the 9 in place.
    std::string expected(const char* context, const char* source, const QString& arg = {}) {
        QString text = QString::fromStdString(tr(context, source));
        return (arg.isEmpty() ? text : text.arg(arg)).toStdString();
    }
    int looked = 0;
};

TEST_P(EveryScreen, showsEveryTextInTheLanguageInEachState) {
    ASSERT_TRUE(start(GetParam()).started());
    look("intro");
    p().advance(3000);
    EXPECT_EQ(Form4->Label2.Caption, expected("Unit4/Label2", "PRESENTS"));
    look("intro, PRESENTS shown");

    // The walk moves on to the menu by hand and does not wait for the intro to end.
    Form4->Hide();
    Fmain->Show();
    EXPECT_EQ(Fmain->Caption, expected("Unit1/window", "Z-VORTAN 99 - Главное меню"));
    look("menu");
    press(*Fmain, Qt::Key_Minus);
    EXPECT_EQ(viewOf(*Fmain).notice(), expected("Notice/volume", "Громкость: %1", "9"));
    look("menu, volume notice");
    press(*Fmain, Qt::Key_M);
    EXPECT_EQ(viewOf(*Fmain).notice(), expected("Notice/muted", "Звук выключен"));
    look("menu, muted notice");
    press(*Fmain, Qt::Key_M);
    p().advance(1000);

    for (TForm* screen : std::initializer_list<TForm*>{Form9, Form8, Form5, Form6, Form7}) {
        screen->Show();
        look(screen->layoutName().c_str());
        // Hidden again, so that the next look() does not read this screen's texts once more.
        screen->Hide();
    }

    TForm2& race = *Form2;
    race.Show();
    look("race before play");
    // Each draw gives the highest number, 9 for n = 10, so the race takes the same course in each
    // language. Set before the first race is started.
    p().app->random().setSource([](int n) { return n - 1; });
    p().click(race.SpeedButton2);
    EXPECT_EQ(race.Label3.Caption, expected("Unit2+Unit3/Label3/go", "GO!!!"));
    look("race in play");
    p().key(race, 'P');
    EXPECT_TRUE(race.PauseLabel.Visible);
    look("race held");
    // The same key again ends the hold before the steering below.
    p().key(race, 'P');
    // Steers left until Shape3 vanishes, the sign that the run has ended. The limit of 20 presses
    // turns a run that does not end into a failed caption check instead of an endless loop.
    for (int i = 0; i < 20 && race.Shape3.Visible; ++i) {
        p().key(race, VK_LEFT);
    }
    EXPECT_EQ(race.Label3.Caption, expected("Unit2+Unit3/Label3/left edge", "Буууум!"));
    look("race, off the left edge");
    p().click(race.SpeedButton2);
    for (int i = 0; i < 20 && race.Shape3.Visible; ++i) {
        p().key(race, VK_RIGHT);
    }
    EXPECT_EQ(race.Label3.Caption, expected("Unit2+Unit3/Label3/right edge", "Бууум!"));
    look("race, off the right edge");
    p().click(race.SpeedButton2);
    // Puts Shape5 straight above Shape3 with their edges touching: with Shape3 at 300 and a height
    // of 60, its top is 240. The next few ticks must then bring the collision.
    race.Shape5.Left = race.Shape3.Left.get();
    race.Shape5.Top = race.Shape3.Top - race.Shape5.Height;
    for (int i = 0; i < 5 && race.Shape3.Visible; ++i) {
        p().advance(kTick);
    }
    EXPECT_EQ(race.Label3.Caption, expected("Unit2+Unit3/Label3/collision", "БАХ!!!"));
    look("race, a crash");
    p().advance(1000);
    p().click(race.SpeedButton2);
    p().key(race, VK_DOWN);
    p().advance(51 * kClockTick);
    EXPECT_EQ(race.Label3.Caption, expected("Unit2/Label3/time up", "Time up"));
    look("race, time up");
    p().click(race.SpeedButton2);
    for (int i = 0; i < 10; ++i) {
        p().key(race, VK_UP);
    }
    // Waits for the race to hide itself, which goes with the victory screen coming up. The limit
    // is 2000 * 40 = 80,000 ms.
    for (int i = 0; i < 2000 && race.Visible; ++i) {
        p().advance(kTick);
    }
    EXPECT_EQ(race.Label3.Caption, expected("Unit2/Label3/won", "YOU WIN!"));
    EXPECT_TRUE(Form7->Visible);
    look("victory");
    Form7->Hide();

    TForm3& arcade = *Form3;
    arcade.Show();
    // The record is 0 because the fixture removed its file before the Program started.
    EXPECT_EQ(arcade.RecordLabel.Caption, expected("Unit3/RecordLabel/record", "Рекорд: %1", "0"));
    look("arcade with a record");
    p().click(arcade.SpeedButton2);
    p().key(arcade, 'P');
    look("arcade held");
    // Shows that the walk was not cut down: the calls above come to 20.
    EXPECT_GE(looked, 19);
}

// Makes one test for each language and names it by the code, so a failure shows the language.
// Google Test takes only letters, digits and underscores in such a name, which a new code has to
// respect.
INSTANTIATE_TEST_SUITE_P(Shipped, EveryScreen, ::testing::ValuesIn(languages()),
                         [](const auto& info) { return info.param; });

TEST_F(Words, qtsOwnWordsComeInTheSameLanguageAndNotUnderRussian) {
    // A function, not a stored text, so that the word is looked up again after each change of
    // language.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    start("de");
    installToolkitLanguage();
    EXPECT_EQ(cancel(), "Abbrechen");
    EXPECT_EQ(tr(mark("Unit1/Button5", "О разработчике")), "Über uns");
    EXPECT_EQ(QCoreApplication::translate("Unit1/Button5", "О разработчике"), "О разработчике")
        << "the game's words have one way in, tr()";
    start("ru");
    // Called again after the change, because the German words of the toolkit have to go as well.
    installToolkitLanguage();
    EXPECT_EQ(cancel(), "Cancel");
    EXPECT_EQ(tr(mark("Unit1/Button5", "О разработчике")), "О разработчике");
}

// Every screen as the game draws it with no translation loaded.
std::vector<QImage> grabEveryScreen(Application& app) {
    // Shows one screen at a time, in the order of forms(), so that pictures from two Programs can
    // be compared by index. All screens are hidden afterwards.
    std::vector<QImage> out;
    for (const auto& form : app.screens().forms()) {
        form->Show();
        out.push_back(viewOf(*form).window()->grab().toImage());
        form->Hide();
    }
    return out;
}

TEST_F(Words, underRussianCAndPosixEveryScreenIsTheGamesOwn) {
    ASSERT_TRUE(start("ru").started());
    // The pictures are copies and outlive this Program, which the loop below replaces.
    const std::vector<QImage> own = grabEveryScreen(*program->app);
    // The desktop's languages as Qt lists them; "sw" has no words, Russian has.
    const std::vector<std::vector<std::string>> desktops = {
        {"ru-RU", "ru-Cyrl-RU"}, {"ru-UA"}, {"C"}, {"POSIX"}, {"sw", "sw-Latn-TZ", "ru"}};
    for (const std::vector<std::string>& desktop : desktops) {
        SCOPED_TRACE(desktop.front());
        // Does by hand what start() does, as start() passes on a code alone and this needs the
        // desktop's list.
        program.reset();
        EXPECT_EQ(chooseLanguage("", desktop), "");
        program.emplace();
        ASSERT_TRUE(program->started());
        const std::vector<QImage> seen = grabEveryScreen(*program->app);
        // Stops on different counts, since the loop indexes both lists by the same number.
        ASSERT_EQ(seen.size(), own.size());
        for (std::size_t i = 0; i < own.size(); ++i) {
            EXPECT_EQ(seen[i], own[i]) << program->app->screens().forms()[i]->layoutName();
        }
    }
}

// For tools/translator.sh, run by hand: the texts of ZVORTAN_CHECK_LANGUAGE
// that have less than 4 px to spare, as the fit test measures them, and with
// ZVORTAN_SHOTS every screen and its key card as PNG files there.
TEST_F(Words, forTranslatorsTheTightTextsAndTheCardsOfOneLanguage) {
    const char* code = std::getenv("ZVORTAN_CHECK_LANGUAGE");
    if (!code) {
        GTEST_SKIP() << "for tools/translator.sh";
    }
    Program& p = start(code);
    ASSERT_TRUE(p.started());
    awaitFonts();
    std::cout << "Texts of " << code << " with less than 4 px to spare:\n";
    for (const Entry& e : table()) {
        // Entries without a measure are passed over here; the fit test is the one that fails on
        // them.
        if (unbounded(e.context) || (e.room < 0 && e.lines < 0)) {
            continue;
        }
        const QString text = shown(e);
        const Font face = faceOf(*p.app, e);
        if (e.lines > 0) {
            const int lines = wrappedLines(toQFont(face), text, e.width);
            // A full box is listed too: 3 lines in a box of 3 pass the fit test but leave no line
            // to spare.
            if (lines >= e.lines) {
                std::cout << "  " << e.context.toStdString() << ": " << lines
                          << " lines in a box of " << e.lines << "\n";
            }
            continue;
        }
        const int width = textSize(face, text.toStdString()).first;
        if (e.room - width < 4) {
            std::cout << "  " << e.context.toStdString() << " \"" << text.toStdString()
                      << "\": room " << e.room << " px, width " << width << " px\n";
        }
    }
    const char* folder = std::getenv("ZVORTAN_SHOTS");
    if (!folder) {
        return;
    }
    // Starts with no window shown, so each screen below comes up alone.
    for (const auto& form : p.app->screens().forms()) {
        form->Hide();
    }
    for (const auto& form : p.app->screens().forms()) {
        form->Show();
        QWidget* window = viewOf(*form).window();
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(window->focusWidget() ? window->focusWidget() : window, &f1);
        // Checked before the picture is taken, so that a shot without the card does not go
        // unnoticed.
        EXPECT_TRUE(p.app->keyCardShownOn() == form.get()) << form->layoutName();
        saveShot(*form, folder, "card");
        form->Hide();
    }
}

} // namespace
