// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include "platform/base/Errors.h"
#include "platform/elements/Timer.h"
#include "platform/view/FormView.h"

#include <QTest>
#include <QWindow>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace platform;

namespace {

// A bell that fails to load its picture when clicked, a siren that fails on every tick.
class AlarmScreen : public TForm {
public:
    // The handler names are strings, tied here to the methods that a click on the bell and a tick
    // of the siren run.
    explicit AlarmScreen(Services& services)
        : TForm(services, "tests/fixtures/layouts/Alarm.json") {
        bind<AlarmScreen>({
            {"BellClick", &AlarmScreen::BellClick},
            {"SirenTimer", &AlarmScreen::SirenTimer},
        });
    }

    Image Bell{*this, "Bell"};
    Timer Siren{*this, "Siren"};

    void BellClick() { Bell.Picture.LoadFromFile(bellPicture); }
    void SirenTimer() { Bell.Picture.LoadFromFile(sirenPicture); }

    // Both paths are read at each call, so a test can change one midway. They start out equal, so
    // a click and a tick fail with the same text, which the tests on repeated reports rely on.
    std::string bellPicture = "graphics/bell.bmp";
    std::string sirenPicture = "graphics/bell.bmp";
};

// CreateForm fills this in anew for each test, so it is valid only after SetUp.
AlarmScreen* Alarm = nullptr;

// Starts the program with the alarm screen showing, and turns what the reporter collected into
// plain texts to compare.
class Reports : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        program.app->screens().CreateForm(Alarm);
        Alarm->Show();
    }
    void clickBell() {
        QTest::mouseClick(viewOf(*Alarm).window()->windowHandle(), Qt::LeftButton, {},
                          QPoint(15, 15));
    }
    // The texts keep the order in which they were reported, so comparing the whole list checks
    // order and number as well.
    std::vector<std::string> texts() const {
        std::vector<std::string> all;
        for (const auto& r : program.reporter.errors) {
            all.push_back(r.text);
        }
        return all;
    }
    // The message holds the full path: "graphics/bell.bmp" is expected as the source folder, a
    // slash, that path and a full stop.
    static std::string cannotOpen(const std::string& relative) {
        return "Cannot open file " + sourceDir() + "/" + relative + ".";
    }
};

TEST(ProgramTitle, titleIsTheProgramFileNameWithoutExtensionCapitalisedOnlyAtItsStart) {
    // Only the last extension goes, so "Z-VORTAN.99.exe" keeps its ".99". Everything after the
    // first letter is lowered, even after a hyphen, as in "My-game".
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/games/zvortan", "Zvortan"},
        {"/x/ZVORTAN.EXE", "Zvortan"},
        {"/x/my-Game", "My-game"},
        {"zvortan", "Zvortan"},
        {"/x/Z-VORTAN.99.exe", "Z-vortan.99"},
        {"/x/q", "Q"},
    };
    for (const auto& [path, title] : cases) {
        EXPECT_EQ(Application::titleFromPath(path), title) << path;
    }
}

TEST_F(Reports, failingClickIsReportedEachTimeUnderTheProgramTitle) {
    clickBell();
    clickBell();
    ASSERT_EQ(program.reporter.errors.size(), 2u);
    for (const auto& report : program.reporter.errors) {
        EXPECT_EQ(report.title, "Zvortan");
        EXPECT_EQ(report.text, cannotOpen("graphics/bell.bmp"));
    }
}

TEST_F(Reports, failingTickIsReportedOnlyTheFirstTimeForEachText) {
    Alarm->Siren.Enabled = true;
    // Time enough for the siren to tick repeatedly; however many ticks fail, one report is
    // expected.
    advance(400);
    EXPECT_EQ(texts(), std::vector<std::string>{cannotOpen("graphics/bell.bmp")});

    Alarm->sirenPicture = "graphics/horn.bmp";
    advance(400);
    // Going back to the first picture adds nothing, so every text already reported is remembered,
    // not just the latest.
    Alarm->sirenPicture = "graphics/bell.bmp";
    advance(400);
    EXPECT_EQ(texts(), (std::vector<std::string>{cannotOpen("graphics/bell.bmp"),
                                                 cannotOpen("graphics/horn.bmp")}));
    EXPECT_EQ(program.reporter.errors.back().title, "Zvortan");

    // A click is still reported, every time.
    clickBell();
    clickBell();
    // Two reports from the ticks plus one for each of the two clicks.
    EXPECT_EQ(texts().size(), 4u);
}

// Clicks and ticks share one memory of reported texts: a click adds to it, though a click is never
// silenced by it.
TEST_F(Reports, failingTickSaysNothingAClickHasAlreadyReported) {
    clickBell();
    Alarm->Siren.Enabled = true;
    advance(400);
    EXPECT_EQ(texts(), std::vector<std::string>{cannotOpen("graphics/bell.bmp")});
}

TEST_F(Reports, reportIsNotShownAgainWhileItIsOnScreen) {
    int boxes = 0;
    // This runs while a report is on screen. The click and the ticks inside it fail with the very
    // text being shown, and none may add a report.
    program.reporter.whileShown = [&] {
        // If a nested report did appear, this would be called again from within itself. Returning
        // at the second call stops endless nesting and leaves the extra text for the check below
        // to find.
        if (++boxes > 1) {
            return;
        }
        clickBell();
        Alarm->Siren.Enabled = true;
        advance(400);
    };
    clickBell();
    EXPECT_EQ(texts(), std::vector<std::string>{cannotOpen("graphics/bell.bmp")});

    // Once the box is gone, a click reports again.
    Alarm->Siren.Enabled = false;
    clickBell();
    EXPECT_EQ(texts().size(), 2u);
}

// Whatever stops a handler, the player is told and the game goes on.
TEST_F(Reports, anyFailureInAHandlerIsReportedAndTheGameGoesOn) {
    // A full stop is added only where the text lacks one: "vector::reserve" gains it, "Disk is
    // full." does not get a second. An empty text and a thrown value that is no std::exception
    // both become "Unexpected error."
    const std::vector<std::pair<std::function<void()>, std::string>> failures = {
        {[] { throw std::bad_alloc(); }, "Out of memory."},
        {[] { throw std::length_error("vector::reserve"); }, "vector::reserve."},
        {[] { throw std::runtime_error("Disk is full."); }, "Disk is full."},
        {[] { throw SoundOpenError("Unsupported sample rate : 1 Hz."); },
         "Unsupported sample rate : 1 Hz."},
        {[] { throw std::runtime_error(""); }, "Unexpected error."},
        {[] { throw 42; }, "Unexpected error."},
    };
    // Taken before the failures, to show that none of them opens or closes a screen.
    const std::vector<std::string> screens = program.visibleScreens();
    for (const auto& [fail, text] : failures) {
        SCOPED_TRACE(text);
        program.reporter.errors.clear();
        program.app->dispatcher().dispatch(fail);
        // An ASSERT, because the next line reads the first report and must not run on an empty
        // list.
        ASSERT_EQ(texts(), std::vector<std::string>{text});
        EXPECT_EQ(program.reporter.errors[0].title, "Zvortan");
        EXPECT_FALSE(program.app->screens().Terminated());
        EXPECT_EQ(program.visibleScreens(), screens);
    }
    // And the next click is handled as ever.
    program.reporter.errors.clear();
    clickBell();
    EXPECT_EQ(texts(), std::vector<std::string>{cannotOpen("graphics/bell.bmp")});
}

} // namespace
