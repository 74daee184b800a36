// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/view/KeyCardView.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace platform {

class MediaPlayer;
class Screens;
class TForm;
class Timer;

// The lines for a screen whose layout names its place ("intro", "menu",
// "help", "victory", "raceChooser", "arcadeChooser", "race", "arcade"),
// in the player's language; the keys that work everywhere come last.
std::vector<KeyCardLine> keyCardLines(const std::string& place);

// The card of every key, over the screen in front. Any key or click closes
// it and does nothing else; a screen that was ticking stands still under it
// (apart from the player's own pause, which it leaves as it found it).
class KeyCard : public QObject {
public:
    explicit KeyCard(Screens& screens) : screens_(screens) {}
    ~KeyCard() override;

    void show(TForm& on);
    void hide();
    TForm* shownOn() const { return on_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hold(TForm& form);
    void release();

    Screens& screens_;
    TForm* on_ = nullptr;
    QPointer<QWidget> card_;
    std::vector<Timer*> heldTimers_;
    std::vector<MediaPlayer*> heldPlayers_;
};

} // namespace platform
