// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/Translation.h"
#include "platform/elements/Controls.h"
#include "platform/elements/Form.h"
#include "platform/elements/Timer.h"

#include <functional>

namespace game {

// Below this row the road lines end: an oncoming car whose top edge is
// past it has been passed.
constexpr int kPassRow = 344;
// Where the player's vehicle stands at the start of every game.
constexpr int kPlayerStartLeft = 152;
// A run off the right edge always explodes here.
constexpr int kRightCrashLeft = 161;
// The collision explosion is centred on the player's vehicle.
constexpr int kCollisionExplosionOffset = 24;
constexpr int kSideStep = 10;

constexpr platform::Text kGoMessage = platform::mark("Unit2+Unit3/Label3/go", "GO!!!");
constexpr platform::Text kCollisionMessage =
    platform::mark("Unit2+Unit3/Label3/collision", "БАХ!!!");
constexpr platform::Text kRightCrashMessage =
    platform::mark("Unit2+Unit3/Label3/right edge", "Бууум!");
constexpr platform::Text kLeftCrashMessage =
    platform::mark("Unit2+Unit3/Label3/left edge", "Буууум!");

// The elements both mode screens carry under the same names, and the rules
// they share. Where the modes differ, the difference is an argument.
struct Road {
    platform::TForm& form;
    platform::Line& Shape1;  // left edge
    platform::Line& Shape2;  // right edge
    platform::Image& Shape3; // the player
    platform::Image& Shape4; // the explosion
    platform::Image& Shape5; // the oncoming car
    platform::Label& Label3; // message line
    platform::Timer& Timer1; // game tick

    // A random enemy picture into the oncoming car; throws when it can't be read.
    void loadEnemyPicture();
    // A random Left on the road for the car's current width.
    void placeEnemyOnRoad();
    // On the road, its bottom edge on the top of the client area.
    void placeEnemyAboveRoad();

    bool enemyPassed() const;
    bool collides() const;
    bool offRightEdge() const;
    bool offLeftEdge() const;

    // What "New Game" does to the road in both modes: the tick off, a car
    // above the road, the player at the start, both cars shown.
    void restart();

    // The explosion at `explosionLeft`, both cars gone, the tick off.
    void showExplosion(int explosionLeft);
    // A crash: the explosion, then its message.
    void showCrash(int explosionLeft, const platform::Text& message);
    // Hit by the oncoming car.
    void showCollision();

    // One sideways test-and-step for an arrow key (other keys do nothing).
    // On an edge crash `beforeCrash` runs first (the mode's sound), then
    // the crash is shown; the left-edge explosion stands at `leftCrashLeft`.
    // Returns whether it crashed.
    bool steer(int key, int leftCrashLeft, const std::function<void()>& beforeCrash);
};

} // namespace game
