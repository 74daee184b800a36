// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program/private/KeyCard.h"

#include "platform/base/Translation.h"
#include "platform/elements/Form.h"
#include "platform/elements/MediaPlayer.h"
#include "platform/elements/Timer.h"
#include "platform/program/Screens.h"
#include "platform/view/FormView.h"
#include "platform/view/KeyCardView.h"

#include <QApplication>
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
    // Sets every bit, so it overlaps each place and still differs from a union such as kGame (64 +
    // 128 = 192). keyCardLines() needs that difference to pick out the shared lines.
    kEverywhere = ~0u,
};

// One line of the card. `places` is a set of Place bits, and both texts stay untranslated here,
// since translated() looks them up each time the lines are built.
struct Entry {
    unsigned places;
    Text keys;
    Text what;
};

// Every text of the card, in the game's own language.
constexpr Entry kEntries[] = {
    {kIntro, mark("KeyCard", "Enter, пробел, Esc, A"), mark("KeyCard", "сразу в меню")},
    {kIntro, mark("KeyCard", "щелчок"), mark("KeyCard", "сразу в меню")},
    {kButtonScreens, mark("KeyCard", "Tab, Влево, Вправо"), mark("KeyCard", "к другой кнопке")},
    {kButtonScreens, mark("KeyCard", "Enter, пробел, A"), mark("KeyCard", "нажать кнопку в рамке")},
    {kHelp, mark("KeyCard", "Esc, B"), mark("KeyCard", "Назад")},
    {kChoosers, mark("KeyCard", "Влево, Вправо"), mark("KeyCard", "выбрать машину")},
    {kChoosers, mark("KeyCard", "Enter, пробел, A"), mark("KeyCard", "взять её")},
    {kRaceChooser, mark("KeyCard", "Esc, B"), mark("KeyCard", "закрыть без выбора")},
    {kGame, mark("KeyCard", "Влево, Вправо"), mark("KeyCard", "руль")},
    {kRace, mark("KeyCard", "Вверх, Вниз"), mark("KeyCard", "скорость")},
    {kGame, mark("KeyCard", "Enter, F2, A"), mark("KeyCard", "New Game")},
    {kGame, mark("KeyCard", "Esc, B"), mark("KeyCard", "Main menu")},
    {kGame, mark("KeyCard", "P, Pause, Start"), mark("KeyCard", "пауза и дальше")},
    {kEverywhere, mark("KeyCard", "пульт: крестовина"), mark("KeyCard", "как стрелки")},
    {kEverywhere, mark("KeyCard", "Ctrl+Плюс, Ctrl+Минус"), mark("KeyCard", "крупнее, мельче")},
    {kEverywhere, mark("KeyCard", "Ctrl+0"), mark("KeyCard", "обычный размер")},
    {kEverywhere, mark("KeyCard", "F11"), mark("KeyCard", "весь экран")},
    {kEverywhere, mark("KeyCard", "Плюс, Минус"), mark("KeyCard", "громче, тише")},
    {kEverywhere, mark("KeyCard", "M"), mark("KeyCard", "звук выкл. и вкл.")},
    {kEverywhere, mark("KeyCard", "F1, Back"), mark("KeyCard", "эта карточка")},
};

// Turns a layout's place name into its bit. The match is exact, case included.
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
    // Zero overlaps no entry, so an unknown name selects nothing by place and is left with the
    // kEverywhere lines.
    return 0;
}

QString translated(const Text& text) {
    return QString::fromStdString(tr(text));
}

bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    // Qt sends ShortcutOverride ahead of a key press to ask whether the widget wants the key, so
    // it has to be kept from the screen as well.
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

// Keeps the table's order. For "race" the bit is 64: the four kGame lines (192 & 64), the one
// kRace line and the seven shared ones match, twelve in all.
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
    // Restarts whatever is held, so the form under the card must still exist; Application drops
    // the card before it releases the screens.
    hide();
}

void KeyCard::show(TForm& on) {
    // An older card goes first, so that its timers and players restart before hold() replaces the
    // lists of them.
    hide();
    on_ = &on;
    card_ = makeKeyCardView(*screens_.viewOf(on).window(), keyCardLines(screens_.keyCardPlace(on)));
    hold(on);
    // On the application object the filter sees events for every widget, whichever window has the
    // focus.
    qApp->installEventFilter(this);
}

void KeyCard::hide() {
    if (!on_) {
        return;
    }
    // The filter goes before the card, so events caused by deleting the card don't come back into
    // eventFilter().
    qApp->removeEventFilter(this);
    delete card_.data();
    // Cleared before release(), so a hide() reached from a restarted timer or player returns at
    // once.
    on_ = nullptr;
    release();
}

// Only a screen that ticks is held: a still one has nothing to hold.
void KeyCard::hold(TForm& form) {
    std::vector<Timer*> timers;
    std::vector<MediaPlayer*> players;
    for (Component* c : form.components()) {
        // Only running timers are noted; one already off must not be switched on by release().
        if (auto* timer = dynamic_cast<Timer*>(c); timer && timer->Enabled) {
            timers.push_back(timer);
        } else if (auto* player = dynamic_cast<MediaPlayer*>(c); player && player->Playing()) {
            players.push_back(player);
        }
    }
    // Nothing has been changed up to here, so a screen with a playing sound but no running timer
    // keeps its sound.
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
    // The exchange empties the member before the loop starts, so each timer is restarted once even
    // if release() is entered again.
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
    // Qt hands a key or mouse event to the native window object before the widget. That first
    // delivery is let through, and the event is acted on when it reaches the widget.
    if (!isInput(event->type()) || !watched->isWidgetType()) {
        return false;
    }
    // Auto-repeat doesn't count, or holding down the key that opened the card would close it
    // again. Releases and the wheel are swallowed but leave the card up.
    const bool closes =
        event->type() == QEvent::MouseButtonPress ||
        (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat());
    if (closes) {
        hide();
    }
    // The press that closed the card is swallowed too, so an Enter meant for the card doesn't also
    // start a new game.
    return true;
}

} // namespace platform
