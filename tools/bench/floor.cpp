// SPDX-License-Identifier: GPL-3.0-or-later
// The floor the game is measured against: what a bare program on the same
// libraries costs. Floor A is a window the size of the intro with one 15 ms
// timer; floor B adds the music: four FluidSynth synths on the same SoundFont
// and an SDL device that renders one tune in its own callback.
//
//   bench_floor_a
//   bench_floor_b SOUNDFONT MIDI
//
// Left and Right move a block where the game keeps the player's vehicle, so
// a key's way to the screen can be timed against the game's.

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#ifdef FLOOR_MUSIC
#include <SDL.h>
#include <fluidsynth.h>
#endif

#include <array>
#include <cstdio>

namespace {

// The intro's client area (its 500 x 370 less the frame) and colour, and
// the player's place on the road.
constexpr int kWidth = 492;
constexpr int kHeight = 343;
constexpr int kBlockTop = 272;
constexpr int kBlockWidth = 40;
constexpr int kBlockHeight = 70;
constexpr int kBlockStart = 152;
constexpr int kStep = 10;

class Floor : public QWidget {
public:
    Floor() {
        setWindowTitle("floor");
        setFixedSize(kWidth, kHeight);
        setAttribute(Qt::WA_OpaquePaintEvent);
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(15);
        QObject::connect(&timer_, &QTimer::timeout, [] {});
        timer_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.fillRect(left_, kBlockTop, kBlockWidth, kBlockHeight, Qt::yellow);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Left) {
            left_ -= kStep;
        } else if (event->key() == Qt::Key_Right) {
            left_ += kStep;
        } else {
            return;
        }
        update();
    }

private:
    QTimer timer_;
    int left_ = kBlockStart;
};

#ifdef FLOOR_MUSIC
constexpr int kSynths = 4;
constexpr int kRate = 44100;
constexpr int kBufferFrames = 1024;

struct Music {
    fluid_settings_t* settings = nullptr;
    std::array<fluid_synth_t*, kSynths> synths{};
    fluid_sfont_t* font = nullptr;
    fluid_player_t* player = nullptr;
    SDL_AudioDeviceID device = 0;

    bool start(const char* soundFont, const char* tune) {
        settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", kRate);
        // One load of the SoundFont, shared: each load of it costs 8 MB.
        for (auto& synth : synths) {
            synth = new_fluid_synth(settings);
            if (synth == nullptr) {
                return false;
            }
        }
        const int id = fluid_synth_sfload(synths[0], soundFont, 1);
        if (id == FLUID_FAILED) {
            return false;
        }
        font = fluid_synth_get_sfont_by_id(synths[0], id);
        for (int i = 1; i < kSynths; ++i) {
            if (fluid_synth_add_sfont(synths[i], font) == FLUID_FAILED) {
                return false;
            }
        }
        player = new_fluid_player(synths[0]);
        if (fluid_player_add(player, tune) != FLUID_OK) {
            return false;
        }
        fluid_player_set_loop(player, -1);
        fluid_player_play(player);

        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = kRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = kBufferFrames;
        want.callback = render;
        want.userdata = this;
        device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (device == 0) {
            return false;
        }
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

    ~Music() {
        if (device != 0) {
            SDL_CloseAudioDevice(device);
        }
        if (player != nullptr) {
            delete_fluid_player(player);
        }
        // The synth that loaded the SoundFont goes last.
        for (int i = kSynths - 1; i >= 0; --i) {
            if (synths[i] == nullptr) {
                continue;
            }
            if (i > 0 && font != nullptr) {
                fluid_synth_remove_sfont(synths[i], font);
            }
            delete_fluid_synth(synths[i]);
        }
        if (settings != nullptr) {
            delete_fluid_settings(settings);
        }
    }

    // Only the synth with a tune renders; the other three wait, as the
    // game's synths of tunes not playing do.
    static void render(void* self, Uint8* stream, int bytes) {
        auto* music = static_cast<Music*>(self);
        auto* out = reinterpret_cast<float*>(stream);
        const int frames = bytes / int(2 * sizeof(float));
        fluid_synth_write_float(music->synths[0], frames, out, 0, 2, out, 1, 2);
    }
};
#endif

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
#ifdef FLOOR_MUSIC
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOUNDFONT MIDI\n", argv[0]);
        return 2;
    }
    Music music;
    if (!music.start(argv[1], argv[2])) {
        std::fprintf(stderr, "%s: no music: %s\n", argv[0], SDL_GetError());
        return 1;
    }
#endif
    Floor floor;
    // Where the game puts its intro: the middle of the screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    floor.move(screen.center() - QPoint(kWidth / 2, kHeight / 2));
    floor.show();
    return app.exec();
}
