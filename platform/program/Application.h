// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/Dispatcher.h"
#include "platform/base/Random.h"
#include "platform/base/Services.h"
#include "platform/base/Translation.h"
#include "platform/program/Preferences.h"
#include "platform/program/Screens.h"
#include "platform/program/SoundLevel.h"
#include "platform/program/ViewPreferences.h"

#include <memory>
#include <string>

namespace platform {

class Clock;
class KeyCard;
class ErrorReporter;

// Title of the start-up failure box, as the runtime's last-resort report has it.
constexpr Text kFatalErrorTitle = mark("Error box/window", "Application Error");

// The program: the services its screens use, and its parts, each with one
// job: the screens, how they are shown, how loud the game is, and the key
// card over them. It reads the player's preferences at start.
class Application : public Services {
public:
    // `dataDir` holds the graphics and sounds folders; `programPath` names
    // the executable, from which the title is made.
    Application(Clock& clock, audio::AudioEngine& audio, ErrorReporter& reporter,
                std::string dataDir, const std::string& programPath);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    Screens& screens() { return screens_; }
    ViewPreferences& view() { return view_; }
    SoundLevel& sound() { return sound_; }

    // The event loop's first step: the preferences, then the main screen.
    void Start();
    // Start, then run the toolkit's event loop until Terminate. Returns the exit status.
    int Run();

    // The program file's name without extension, lower-cased after its first letter.
    const std::string& Title() const { return dispatcher_.title(); }
    static std::string titleFromPath(const std::string& programPath);

    Clock& clock() const override { return clock_; }
    Dispatcher& dispatcher() override { return dispatcher_; }
    Random& random() override { return random_; }
    std::unique_ptr<Sound> openSound(const std::string& path) override;
    std::string dataPath(const std::string& relative) const override;
    void Terminate() override { screens_.Terminate(); }

    // F1 and the pad's Back: the card of every key over the screen in front
    // (`from`, the screen that took the key). Made at the first use.
    void showKeyCard(TForm& from);
    // The screen the card shows on now, if any.
    TForm* keyCardShownOn() const;

private:
    Clock& clock_;
    audio::AudioEngine& audio_;
    Dispatcher dispatcher_;
    Random random_;
    std::string dataDir_;
    Preferences preferences_;
    ViewPreferences view_;
    Screens screens_;
    SoundLevel sound_;
    std::unique_ptr<KeyCard> keyCard_;
};

} // namespace platform
