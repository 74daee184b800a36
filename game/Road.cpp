// SPDX-License-Identifier: GPL-3.0-or-later
#include "game/Road.h"

#include <array>

namespace game {

namespace {

// Draw value to picture: the order of the files is the game's own.
constexpr std::array<const char*, 6> kEnemyPictures = {
    "graphics/car1.bmp", "graphics/car2.bmp", "graphics/car4.bmp",
    "graphics/car3.bmp", "graphics/car5.bmp", "graphics/car6.bmp",
};

} // namespace

void Road::loadEnemyPicture() {
    Shape5.Picture.LoadFromFile(kEnemyPictures[form.Random(int(kEnemyPictures.size()))]);
}

void Road::placeEnemyOnRoad() {
    // The range is the road's width less the car's: edges at 100 and 300 and a car 40 wide give
    // 160.
    Shape5.Left = Shape1.Left + form.Random(Shape2.Left - Shape1.Left - Shape5.Width);
}

void Road::placeEnemyAboveRoad() {
    placeEnemyOnRoad();
    Shape5.Top = -Shape5.Height;
}

bool Road::enemyPassed() const {
    return Shape5.Top > kPassRow;
}

bool Road::collides() const {
    // True once the car's bottom is below the player's top, with no lower limit. The game ticks
    // therefore test enemyPassed() first and move a passed car back above the road before asking
    // this.
    const bool reachesRow = Shape5.Top > Shape3.Top - Shape5.Height;
    // Sides that just touch count as a hit.
    const bool overlaps =
        Shape5.Left <= Shape3.Left + Shape3.Width && Shape3.Left <= Shape5.Left + Shape5.Width;
    return reachesRow && overlaps;
}

bool Road::offRightEdge() const {
    return Shape3.Left + Shape3.Width > Shape2.Left;
}

bool Road::offLeftEdge() const {
    return Shape3.Left < Shape1.Left;
}

void Road::restart() {
    // The tick stays off on return: the callers set their counters first, then enable it.
    Timer1.Enabled = false;
    placeEnemyAboveRoad();
    Shape3.Left = kPlayerStartLeft;
    Shape4.Visible = false;
    Shape5.Visible = true;
    Shape3.Visible = true;
}

void Road::showExplosion(int explosionLeft) {
    Shape4.Left = explosionLeft;
    Shape4.Visible = true;
    Shape3.Visible = false;
    Shape5.Visible = false;
    // Without this the next tick would find the same two cars still colliding.
    Timer1.Enabled = false;
}

void Road::showCrash(int explosionLeft, const platform::Text& message) {
    showExplosion(explosionLeft);
    Label3.Caption = platform::tr(message);
}

void Road::showCollision() {
    showCrash(Shape3.Left - kCollisionExplosionOffset, kCollisionMessage);
}

bool Road::steer(int key, int leftCrashLeft, const std::function<void()>& beforeCrash) {
    if (key == platform::VK_RIGHT) {
        // The edge is tested before the step: a vehicle with its right side just on an edge at 300
        // still moves to 310, and the next press to the right crashes.
        if (!offRightEdge()) {
            Shape3.Left += kSideStep;
            return false;
        }
        beforeCrash();
        showCrash(kRightCrashLeft, kRightCrashMessage);
        return true;
    }
    if (key == platform::VK_LEFT) {
        if (!offLeftEdge()) {
            Shape3.Left -= kSideStep;
            return false;
        }
        beforeCrash();
        showCrash(leftCrashLeft, kLeftCrashMessage);
        return true;
    }
    return false;
}

} // namespace game
