// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/private/KeyCard.h"

#include "platform/elements/Form.h"
#include "platform/elements/MediaPlayer.h"
#include "platform/elements/Timer.h"
#include "platform/program/Screens.h"
#include "platform/view/FormView.h"
#include "platform/view/KeyCardView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <utility>

namespace platform {

namespace {

// Where a line of the card applies.
enum Place : unsigned {
    kIntro = 1u << 0,
    kMenu = 1u << 1,
    kHelp = 1u << 2, // help and about
    kVictory = 1u << 3,
    kRaceChooser = 1u << 4,
    kArcadeChooser = 1u << 5,
    kRace = 1u << 6,
    kArcade = 1u << 7,
    kButtonScreens = kMenu | kHelp | kVictory,
    kChoosers = kRaceChooser | kArcadeChooser,
    kGame = kRace | kArcade,
    kEverywhere = ~0u,
};

struct Entry {
    unsigned places;
    const char* keys;
    const char* what;
};

// Every text of the card, in the game's own language; the translation
// helper finds them here.
constexpr Entry kEntries[] = {
    {kIntro, QT_TRANSLATE_NOOP("KeyCard", "Enter, пробел, Esc, A"),
     QT_TRANSLATE_NOOP("KeyCard", "сразу в меню")},
    {kIntro, QT_TRANSLATE_NOOP("KeyCard", "щелчок"), QT_TRANSLATE_NOOP("KeyCard", "сразу в меню")},
    {kButtonScreens, QT_TRANSLATE_NOOP("KeyCard", "Tab, Влево, Вправо"),
     QT_TRANSLATE_NOOP("KeyCard", "к другой кнопке")},
    {kButtonScreens, QT_TRANSLATE_NOOP("KeyCard", "Enter, пробел, A"),
     QT_TRANSLATE_NOOP("KeyCard", "нажать кнопку в рамке")},
    {kHelp, QT_TRANSLATE_NOOP("KeyCard", "Esc, B"), QT_TRANSLATE_NOOP("KeyCard", "Назад")},
    {kChoosers, QT_TRANSLATE_NOOP("KeyCard", "Влево, Вправо"),
     QT_TRANSLATE_NOOP("KeyCard", "выбрать машину")},
    {kChoosers, QT_TRANSLATE_NOOP("KeyCard", "Enter, пробел, A"),
     QT_TRANSLATE_NOOP("KeyCard", "взять её")},
    {kRaceChooser, QT_TRANSLATE_NOOP("KeyCard", "Esc, B"),
     QT_TRANSLATE_NOOP("KeyCard", "закрыть без выбора")},
    {kGame, QT_TRANSLATE_NOOP("KeyCard", "Влево, Вправо"), QT_TRANSLATE_NOOP("KeyCard", "руль")},
    {kRace, QT_TRANSLATE_NOOP("KeyCard", "Вверх, Вниз"), QT_TRANSLATE_NOOP("KeyCard", "скорость")},
    {kGame, QT_TRANSLATE_NOOP("KeyCard", "Enter, F2, A"), QT_TRANSLATE_NOOP("KeyCard", "New Game")},
    {kGame, QT_TRANSLATE_NOOP("KeyCard", "Esc, B"), QT_TRANSLATE_NOOP("KeyCard", "Main menu")},
    {kGame, QT_TRANSLATE_NOOP("KeyCard", "P, Pause, Start"),
     QT_TRANSLATE_NOOP("KeyCard", "пауза и дальше")},
    {kEverywhere, QT_TRANSLATE_NOOP("KeyCard", "пульт: крестовина"),
     QT_TRANSLATE_NOOP("KeyCard", "как стрелки")},
    {kEverywhere, QT_TRANSLATE_NOOP("KeyCard", "Ctrl+Плюс, Ctrl+Минус"),
     QT_TRANSLATE_NOOP("KeyCard", "крупнее, мельче")},
    {kEverywhere, QT_TRANSLATE_NOOP("KeyCard", "Ctrl+0"),
     QT_TRANSLATE_NOOP("KeyCard", "обычный размер")},
    {kEverywhere, QT_TRANSLATE_NOOP("KeyCard", "F11"), QT_TRANSLATE_NOOP("KeyCard", "весь экран")},
    {kEverywhere, QT_TRANSLATE_NOOP("KeyCard", "Плюс, Минус"),
     QT_TRANSLATE_NOOP("KeyCard", "громче, тише")},
    {kEverywhere, QT_TRANSLATE_NOOP("KeyCard", "M"),
     QT_TRANSLATE_NOOP("KeyCard", "звук выкл. и вкл.")},
    {kEverywhere, QT_TRANSLATE_NOOP("KeyCard", "F1, Back"),
     QT_TRANSLATE_NOOP("KeyCard", "эта карточка")},
};

unsigned placeNamed(const std::string& name) {
    static constexpr std::pair<const char*, Place> kNames[] = {
        {"intro", kIntro},
        {"menu", kMenu},
        {"help", kHelp},
        {"victory", kVictory},
        {"raceChooser", kRaceChooser},
        {"arcadeChooser", kArcadeChooser},
        {"race", kRace},
        {"arcade", kArcade},
    };
    for (const auto& [n, place] : kNames) {
        if (name == n) {
            return place;
        }
    }
    return 0;
}

QString translated(const char* text) {
    return QCoreApplication::translate("KeyCard", text);
}

bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

} // namespace

std::vector<KeyCardLine> keyCardLines(const std::string& place) {
    const unsigned here = placeNamed(place);
    std::vector<KeyCardLine> lines;
    for (const Entry& e : kEntries) {
        // A screen of no named place still has the keys every screen shares.
        if ((e.places & here) != 0 || e.places == kEverywhere) {
            lines.push_back({translated(e.keys), translated(e.what)});
        }
    }
    return lines;
}

KeyCard::~KeyCard() {
    hide();
}

void KeyCard::show(TForm& on) {
    hide();
    on_ = &on;
    card_ = makeKeyCardView(*screens_.viewOf(on).window(), keyCardLines(screens_.keyCardPlace(on)));
    hold(on);
    qApp->installEventFilter(this);
}

void KeyCard::hide() {
    if (!on_) {
        return;
    }
    qApp->removeEventFilter(this);
    delete card_.data();
    on_ = nullptr;
    release();
}

// Only a screen that ticks is held: a still one has nothing to hold.
void KeyCard::hold(TForm& form) {
    std::vector<Timer*> timers;
    std::vector<MediaPlayer*> players;
    for (Component* c : form.components()) {
        if (auto* timer = dynamic_cast<Timer*>(c); timer && timer->Enabled) {
            timers.push_back(timer);
        } else if (auto* player = dynamic_cast<MediaPlayer*>(c); player && player->Playing()) {
            players.push_back(player);
        }
    }
    if (timers.empty()) {
        return;
    }
    for (Timer* timer : timers) {
        timer->Enabled = false;
    }
    for (MediaPlayer* player : players) {
        player->Stop();
    }
    heldTimers_ = std::move(timers);
    heldPlayers_ = std::move(players);
}

void KeyCard::release() {
    for (Timer* timer : std::exchange(heldTimers_, {})) {
        timer->Enabled = true;
    }
    for (MediaPlayer* player : std::exchange(heldPlayers_, {})) {
        player->Play();
    }
}

bool KeyCard::eventFilter(QObject* watched, QEvent* event) {
    if (!on_) {
        return false;
    }
    // The screen went (the window manager closed it): so does the card.
    if (event->type() == QEvent::Hide && watched == screens_.viewOf(*on_).window()) {
        hide();
        return false;
    }
    if (!isInput(event->type()) || !watched->isWidgetType()) {
        return false;
    }
    const bool closes =
        event->type() == QEvent::MouseButtonPress ||
        (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat());
    if (closes) {
        hide();
    }
    return true;
}

} // namespace platform
