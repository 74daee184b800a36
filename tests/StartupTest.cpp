// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include "app/Program.h"
#include "platform/view/FormView.h"

#include <QApplication>
#include <QIcon>
#include <QImage>

#include "game/Unit2.h"
#include "game/Unit3.h"
#include "game/Unit5.h"
#include "game/Unit6.h"
#include "screens/Unit1.h"
#include "screens/Unit4.h"
#include "screens/Unit7.h"
#include "screens/Unit8.h"
#include "screens/Unit9.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Starts the whole program and checks what it has made before any input: the screens, their order
// and size, the opened sounds, the title and the icon. Then it breaks the start in several ways,
// with missing, unreadable or oversized sound files and with exceptions thrown from the audio
// device. Each failed start must end in exactly one fatal report and no visible screen. The
// broken-file tests work on a data folder of their own, while the last test builds the application
// by hand so that it can plant a failing device.
struct ScreenFacts {
    std::string caption;
    int width;
    int height;
};

// The order is the order of creation and is matched by index with the list of globals in the first
// test.
const std::vector<ScreenFacts> kScreensInOrder = {
    {"Z-VORTAN 99", 500, 370},
    {"Z-VORTAN 99 - Главное меню", 402, 329},
    {"Z-VORTAN-99", 399, 375},
    {"Z VORTAN 99", 399, 375},
    {"Выбор того, на чем ездить собираешься", 330, 166},
    {"Выбор того, на чем ездить собираешься", 348, 206},
    {"Победа!!!", 512, 313},
    {"О разработчике", 426, 220},
    {"Помощь", 321, 220},
};

// Each path becomes a case of BrokenSoundFile, so a sound added here is tested both missing and
// damaged.
const std::vector<std::string> kSoundFiles = {
    "sounds/intro1.wav", "sounds/intro2.wav", "sounds/intro3.wav", "sounds/music.mid",
    "sounds/timeup.mid", "sounds/music2.mid", "sounds/Bum.wav",    "sounds/win.mid",
};

} // namespace

using Startup = ProgramTest;

TEST_F(Startup, createsTheNineScreensInOrderWithTheIntroAsMainScreenAndOnlyItShown) {
    const std::vector<TForm*> globals = {Form4, Fmain, Form2, Form3, Form5,
                                         Form6, Form7, Form8, Form9};
    const auto& forms = program.app->screens().forms();
    // Fatal on a mismatch, since the loop indexes both lists by the number of forms.
    ASSERT_EQ(forms.size(), kScreensInOrder.size());
    for (std::size_t i = 0; i < forms.size(); ++i) {
        SCOPED_TRACE(kScreensInOrder[i].caption);
        EXPECT_EQ(forms[i].get(), globals[i]);
        EXPECT_EQ(forms[i]->Caption, kScreensInOrder[i].caption);
        EXPECT_EQ(forms[i]->Width, kScreensInOrder[i].width);
        EXPECT_EQ(forms[i]->Height, kScreensInOrder[i].height);
    }
    EXPECT_EQ(program.app->screens().MainForm(), Form4);
    EXPECT_EQ(program.visibleScreens(), std::vector<std::string>{"Z-VORTAN 99"});
}

TEST_F(Startup, opensEverySoundFileAtCreation) {
    // A length above zero shows the file was opened and measured without being played.
    for (MediaPlayer* player :
         {&Form4->MediaPlayer1, &Form4->MediaPlayer2, &Form4->MediaPlayer3, &Form2->MediaPlayer1,
          &Form2->MediaPlayer2, &Form3->MediaPlayer1, &Form3->Mediaplayer2, &Form7->MediaPlayer1}) {
        SCOPED_TRACE(player->FileName);
        EXPECT_GT(player->Length(), 0);
        EXPECT_FALSE(player->Playing());
    }
}

TEST_F(Startup, theTitleIsTheProgramNameCapitalised) {
    EXPECT_EQ(program.app->Title(), "Zvortan");
}

TEST_F(Startup, theIntrosRedCarIconIsTheProgramsIcon) {
    const QIcon icon = viewOf(*Form4).window()->windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage picture = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(32, 32));
    int red = 0, cyan = 0, clear = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor c = picture.pixelColor(x, y);
            // Sorts the 1024 pixels by loose colour bounds, so small differences in scaling or
            // shading don't matter. Transparent pixels count only as clear.
            clear += c.alpha() == 0 ? 1 : 0;
            red += c.alpha() && c.red() > 150 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
            cyan += c.alpha() && c.red() < 120 && c.green() > 150 && c.blue() > 150 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 60) << "a red body";
    EXPECT_GT(cyan, 8) << "cyan windows";
    EXPECT_GT(clear, 200) << "its background is see-through";
    // Equal cache keys mean both share the same icon data, not just that they look alike.
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), icon.cacheKey());
}

class BrokenSoundFile : public ::testing::TestWithParam<std::string> {};

TEST_P(BrokenSoundFile, stopsTheStartUpWithAnApplicationErrorAndShowsNoScreen) {
    // Each pass makes its own folder, so the second does not inherit the first one's missing file.
    // The program is declared after the folder and is therefore destroyed before it.
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "garbage");
        DataFolder data;
        if (missing) {
            data.remove(GetParam());
        } else {
            data.write(GetParam(), "this is not a sound at all");
        }
        Program program(data.path());

        EXPECT_FALSE(program.started());
        ASSERT_EQ(program.reporter.fatals.size(), 1u);
        EXPECT_EQ(program.reporter.fatals[0].title, "Application Error");
        // Only the path is looked for, because the reason given differs between a missing file and
        // a damaged one.
        EXPECT_NE(program.reporter.fatals[0].text.find(data.file(GetParam())), std::string::npos)
            << program.reporter.fatals[0].text;
        EXPECT_TRUE(program.reporter.errors.empty());
        EXPECT_TRUE(program.visibleScreens().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(EverySoundFile, BrokenSoundFile, ::testing::ValuesIn(kSoundFiles));

namespace {

// Reads the file byte for byte. It returns a value, so it can't use a fatal assertion: a missing
// fixture is recorded as a failure and gives an empty string.
std::string hostileFixture(const std::string& name) {
    std::ifstream in(std::string(ZVORTAN_FIXTURES_DIR) + "/hostile/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A valid tune of 100,001 events, one more than the game takes.
std::string tooBusyTune() {
    // The first event in full: delta 0, a program change and its program number. The cast is
    // needed because 0xC0 doesn't fit a signed char in a braced list.
    std::string track = {0x00, char(0xC0), 0x13};
    for (int i = 0; i < 99999; ++i) {
        // Running status leaves out the status byte, so an event is two bytes. The braced form
        // keeps the leading zero, where a C string would end at it.
        track += std::string{0x00, 0x13};
    }
    track += std::string{0x00, char(0xFF), 0x2F, 0x00};
    const auto size = std::uint32_t(track.size());
    // A header of 6 bytes: format 0, one track, 96 ticks a quarter.
    std::string file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Big-endian, as MIDI requires: 3 + 199,998 + 4 bytes make 200,005, written as 00 03 0D
        // 45.
        file += char(size >> shift);
    }
    return file + track;
}

// The name becomes part of the test's name, so it may hold only letters and digits. The last field
// is the exact end of the expected message.
struct HostileSound {
    std::string name;
    std::string replaces;
    std::string content;
    std::string says;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// It keeps the file's content out of the test output.
void PrintTo(const HostileSound& c, std::ostream* os) {
    *os << c.name;
}

} // namespace

// Replaces one sound per case and leaves the rest of the folder as it was, so the fatal report can
// only be about that file.
class HostileSoundFile : public ::testing::TestWithParam<HostileSound> {};

// Files that are valid but far past what the game takes: refused at once,
// before decoding a frame, like any broken sound.
TEST_P(HostileSoundFile, stopsTheStartUpWithAnApplicationError) {
    const HostileSound& c = GetParam();
    DataFolder data;
    data.write(c.replaces, c.content);
    Program program(data.path());

    EXPECT_FALSE(program.started());
    ASSERT_EQ(program.reporter.fatals.size(), 1u);
    EXPECT_EQ(program.reporter.fatals[0].title, "Application Error");
    // The whole text is compared, so a refusal for any other reason fails the test.
    EXPECT_EQ(program.reporter.fatals[0].text,
              "Sound device error: cannot open " + data.file(c.replaces) + ". " + c.says);
    EXPECT_TRUE(program.reporter.errors.empty());
    EXPECT_TRUE(program.visibleScreens().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileSoundFile,
    ::testing::Values(
        HostileSound{"OneHertzIntro10KB", "sounds/intro1.wav", hostileFixture("1hz-10k.wav"),
                     "Unsupported sample rate : 1 Hz."},
        HostileSound{"OneHertzIntro100KB", "sounds/intro3.wav", hostileFixture("1hz-100k.wav"),
                     "Unsupported sample rate : 1 Hz."},
        HostileSound{"OneHertzCrash", "sounds/Bum.wav", hostileFixture("1hz-10k.wav"),
                     "Unsupported sample rate : 1 Hz."},
        HostileSound{"TooBusyTune", "sounds/music2.mid", tooBusyTune(), "MIDI file is too long"}),
    [](const auto& info) { return info.param.name; });

namespace {

// Sound output that fails however the test says when the mixer asks for its rate,
// which every sound file's opening does.
class FailingAudio : public NullAudio {
public:
    using NullAudio::NullAudio;
    // With no failure set it answers as NullAudio does.
    int sampleRate() const override {
        if (failure) {
            failure();
        }
        return NullAudio::sampleRate();
    }
    std::function<void()> failure;
};

} // namespace

// Out of memory, or anything else, while the screens are made: the game
// can't start, and says so.
TEST(StartupFailure, anyFailureWhileCreatingTheScreensIsAnApplicationError) {
    // The three kinds take different paths to the text: bad_alloc gets a fixed sentence, other
    // standard exceptions give their own message, and a thrown int carries none, so a general one
    // stands in.
    const std::vector<std::pair<std::function<void()>, std::string>> failures = {
        {[] { throw std::bad_alloc(); }, "Out of memory."},
        {[] { throw std::runtime_error("Resource temporarily unavailable"); },
         "Resource temporarily unavailable"},
        {[] { throw 7; }, "Unexpected error."},
    };
    for (const auto& [fail, text] : failures) {
        SCOPED_TRACE(text);
        ManualClock clock;
        auto device = std::make_unique<FailingAudio>(clock);
        // The engine takes ownership of the device on the next line, so this reference is the way
        // to reach it afterwards.
        FailingAudio& speaker = *device;
        audio::AudioEngine audio(clock, std::move(device), app::kSoundFontPath);
        RecordingReporter reporter;
        Application application(clock, audio, reporter, sourceDir(), "/usr/games/zvortan");

        // Set only once the engine and the application exist, so the exception is thrown inside
        // createScreens(), which must catch it and return false.
        speaker.failure = fail;
        EXPECT_FALSE(app::createScreens(application, reporter));
        // Taken off again so that nothing throws while the objects are torn down.
        speaker.failure = nullptr;

        ASSERT_EQ(reporter.fatals.size(), 1u);
        EXPECT_EQ(reporter.fatals[0].title, "Application Error");
        EXPECT_EQ(reporter.fatals[0].text, text);
        // Screens made before the failure may still be in the list; none of them may have been
        // shown.
        for (const auto& form : application.screens().forms()) {
            EXPECT_FALSE(form->Visible);
        }
    }
}
