// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/Clock.h"
#include "platform/base/Dispatcher.h"
#include "platform/base/Random.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Clock;
class KeyCard;
class ErrorReporter;
class TForm;
namespace audio {
class AudioEngine;
}

// The keys every screen shares for how it is shown.
enum class ViewKey { ZoomIn, ZoomOut, ZoomReset, Fullscreen };
// And for how loud it is.
enum class SoundKey { Mute, Louder, Quieter };

// How long the sound level stays shown after a sound key (ms).
constexpr int kLevelShownMs = 1000;

// Title of the start-up failure box, as the runtime's last-resort report has it.
constexpr const char* kFatalErrorTitle = "Application Error";

// The program object: owns the screens in creation order, their dispatcher
// and random draws, and ends the run.
class Application {
public:
    // `dataDir` holds the graphics and sounds folders; `programPath` names
    // the executable, from which the title is made.
    Application(Clock& clock, audio::AudioEngine& audio, ErrorReporter& reporter,
                std::string dataDir, const std::string& programPath);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Creates a screen and sets its global; the first one becomes the main
    // screen. Throws SoundOpenError when one of its sound files can't be opened.
    template <class T> void CreateForm(T*& global) {
        auto form = std::make_unique<T>(*this);
        global = form.get();
        globals_.push_back([&global] { global = nullptr; });
        adopt(std::move(form));
    }

    TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }
    const std::vector<std::unique_ptr<TForm>>& forms() const { return forms_; }

    // The event loop's first step: show the main screen.
    void Start();
    // Start, then run the toolkit's event loop until Terminate. Returns the exit status.
    int Run();
    // Ends the run with status 0, whatever is on screen; no handler runs after it.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Every click, key, tick and close reaches its handler through it.
    Dispatcher& dispatcher() { return dispatcher_; }
    Random& random() { return random_; }

    // The program file's name without extension, lower-cased after its first letter.
    const std::string& Title() const { return dispatcher_.title(); }
    static std::string titleFromPath(const std::string& programPath);
    std::string dataPath(const std::string& relative) const;

    Clock& clock() const { return clock_; }
    audio::AudioEngine& audio() const { return audio_; }

    // How every screen is shown, beyond the described game: zoomed by a
    // whole factor, or each filling the display. Both are remembered in the
    // settings file; the keys that change them work on every screen.
    int zoom() const { return zoom_; }
    bool fullscreen() const { return fullscreen_; }
    void setZoom(int zoom);
    void setFullscreen(bool fullscreen);
    // What the keys for these do.
    void viewKey(ViewKey key);

    // How loud everything is, in tenths from 0 to 10, and whether sound is
    // off altogether (the level stays as it was). Both are remembered in the
    // settings file; the keys that change them work on every screen.
    int volume() const { return volume_; }
    bool muted() const { return muted_; }
    void setVolume(int volume);
    void setMuted(bool muted);
    // What the keys for these do. The new level shows for a moment on the
    // screen in front, or on `from`, the screen that took the key, when no
    // screen of the game is in front.
    void soundKey(SoundKey key, TForm& from);
    // The screen the level shows on now, if any.
    TForm* levelShownOn() const { return levelShownOn_; }
    // The factor on every sample for a volume in tenths: equal steps in
    // decibels, as the ear hears steps as equal; 0 is silence.
    static float gainFor(int volume);

    // F1 and the pad's Back: the card of every key over the screen in front
    // (`from`, the screen that took the key). Made at the first use.
    void showKeyCard(TForm& from);
    // The screen the card shows on now, if any.
    TForm* keyCardShownOn() const;

private:
    void adopt(std::unique_ptr<TForm> form);
    void endIfNothingShown();
    void setView(int zoom, bool fullscreen);
    void viewChanged();
    void setSound(int volume, bool muted);
    void applyGain();
    void showLevel(TForm& from);
    void hideLevel();

    Clock& clock_;
    audio::AudioEngine& audio_;
    Dispatcher dispatcher_;
    Random random_;
    std::string dataDir_;
    std::vector<std::unique_ptr<TForm>> forms_;
    std::vector<std::function<void()>> globals_;
    bool terminated_ = false;
    bool looping_ = false;
    // Set once the main screen is up: before that, no screen shows by design.
    bool started_ = false;
    int zoom_ = 1;
    bool fullscreen_ = false;
    int volume_ = 10;
    bool muted_ = false;
    TForm* levelShownOn_ = nullptr;
    // Runs only while the level is shown.
    std::optional<TimerId> levelTimer_;
    std::unique_ptr<KeyCard> keyCard_;
};

} // namespace platform
