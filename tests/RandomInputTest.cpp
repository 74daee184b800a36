// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program played at random on the manual clock: clicks anywhere
// on the visible screens, keys, the window system's close and the passing of
// time, with the program's rules checked after every event. When a run ends,
// a fresh one starts.
//
//   ZVORTAN_RANDOM_SEED=n    play that seed (a failure prints the one to replay)
//   ZVORTAN_RANDOM_EVENTS=n  that many events in all

#include "Harness.h"

#include "game/Unit2.h"
#include "game/Unit3.h"
#include "platform/view/FormView.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr std::uint64_t kDefaultSeed = 9;
// A sanitizer build runs some ten times slower: fewer events keep it to
// about the same wall time.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kDefaultEvents = 10000;
#else
constexpr long kDefaultEvents = 40000;
#endif
// Every screen is to be seen at least once in so many events; the victory
// screen, which takes a won race, in more.
constexpr long kEventsPerVisit = 3000;
constexpr long kEventsPerVictory = 10000;

// Creation order, as the program makes them.
const char* const kScreenNames[] = {"Form4", "Fmain", "Form2", "Form3", "Form5",
                                    "Form6", "Form7", "Form8", "Form9"};

const Qt::Key kKeys[] = {Qt::Key_Left,  Qt::Key_Right, Qt::Key_Up,     Qt::Key_Up,
                         Qt::Key_Down,  Qt::Key_Left,  Qt::Key_Right,  Qt::Key_Return,
                         Qt::Key_Space, Qt::Key_Tab,   Qt::Key_Escape, Qt::Key_A,
                         Qt::Key_P,     Qt::Key_F2,    Qt::Key_Pause};
// A racer mostly speeds up and seldom steers: races are won now and then.
// Enter would start the race over (New Game), so a racer leaves it alone.
const Qt::Key kRacerKeys[] = {Qt::Key_Up, Qt::Key_Up,    Qt::Key_Up,   Qt::Key_Up,
                              Qt::Key_Up, Qt::Key_Down,  Qt::Key_Left, Qt::Key_Right,
                              Qt::Key_Up, Qt::Key_Space, Qt::Key_Tab};

long fromEnvironment(const char* name, long otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtol(value, nullptr, 10) : otherwise;
}

class RandomPlay {
public:
    RandomPlay(std::uint64_t seed, const DataFolder& broken)
        : seed_(seed), random_(seed), broken_(broken) {}

    // Plays `events` events; false at the first broken rule, with the
    // replay already printed.
    bool play(long events) {
        for (long n = 0; n < events; ++n) {
            if (!program_ || program_->app->screens().Terminated()) {
                startProgram();
            }
            step();
            if (!check()) {
                return false;
            }
        }
        return true;
    }

    const std::map<std::string, int>& visits() const { return visits_; }
    int runs() const { return runs_; }

private:
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    void startProgram() {
        program_.reset();
        // Now and then files that fail: a picture that is no bitmap and an
        // enemy car gone, so reports come up from clicks and from ticks.
        const bool brokenFiles = below(4) == 0;
        program_ = std::make_unique<Program>(brokenFiles ? broken_.path() : std::string());
        // And now and then a racer, with the traffic's dice kind to them: the
        // oncoming cars keep to the right.
        racer_ = !brokenFiles && below(3) == 0;
        if (racer_) {
            program_->app->random().setSource([](int n) { return n == 6 ? 0 : n - 1; });
        }
        ++runs_;
        log_.clear();
        log_.push_back(std::string("start") + (brokenFiles ? " with broken files" : "") +
                       (racer_ ? " as a racer" : ""));
        program_->reporter.whileShown = [this] { underTheBox(); };
        wasVisible_.assign(std::size(kScreenNames), false);
        noteVisits();
    }

    std::vector<TForm*> shownScreens() const {
        std::vector<TForm*> shown;
        for (const auto& form : program_->app->screens().forms()) {
            if (form->Visible) {
                shown.push_back(form.get());
            }
        }
        return shown;
    }

    std::string nameOf(const TForm& form) const {
        const auto& forms = program_->app->screens().forms();
        for (std::size_t i = 0; i < forms.size(); ++i) {
            if (forms[i].get() == &form) {
                return kScreenNames[i];
            }
        }
        return "?";
    }

    // Shares of clicks, keys and closes in every hundred events; the rest
    // lets time pass.
    struct Mix {
        int clicks;
        int keys;
        int closes;
    };
    static constexpr Mix kPlayer{42, 22, 1};
    // A racer in a race keeps to the keys and lets the clock run.
    static constexpr Mix kRacing{3, 50, 0};

    void step() {
        const std::vector<TForm*> shown = shownScreens();
        TForm& race = *program_->app->screens().forms()[2];
        const Mix mix = racer_ && race.Visible ? kRacing : kPlayer;
        const int kind = below(100);
        if (shown.empty() || kind >= mix.clicks + mix.keys + mix.closes) {
            const int spans[] = {15, 40, 40, 120, 500, 1500};
            const int ms = spans[below(int(std::size(spans)))];
            log_.push_back("advance " + std::to_string(ms));
            program_->advance(ms);
            return;
        }
        TForm& form = *shown[below(int(shown.size()))];
        QWidget* window = viewOf(form).window();
        if (kind < mix.clicks) {
            const QPoint at = clickPoint(form);
            std::ostringstream line;
            line << "click " << nameOf(form) << " at " << at.x() << "," << at.y();
            log_.push_back(line.str());
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        } else if (kind < mix.clicks + mix.keys) {
            const Qt::Key key = racer_ ? kRacerKeys[below(int(std::size(kRacerKeys)))]
                                       : kKeys[below(int(std::size(kKeys)))];
            const std::unique_ptr<char[]> keyName(QTest::toString(key));
            log_.push_back("key " + nameOf(form) + " " + keyName.get());
            QTest::keyClick(window->windowHandle(), key);
        } else {
            log_.push_back("close " + nameOf(form));
            window->close();
        }
    }

    // Mostly inside a visible element, else anywhere in the client area.
    QPoint clickPoint(TForm& form) {
        const QRect client(QPoint(0, 0), viewOf(form).window()->size());
        std::vector<QRect> targets;
        for (Component* c : form.components()) {
            auto* control = dynamic_cast<Control*>(c);
            if (!control || !control->Visible) {
                continue;
            }
            const QRect r =
                QRect(control->Left, control->Top, control->Width, control->Height) & client;
            if (!r.isEmpty()) {
                targets.push_back(r);
            }
        }
        const QRect area = targets.empty() || below(10) < 3
                               ? client
                               : targets[std::size_t(below(int(targets.size())))];
        return {area.left() + below(area.width()), area.top() + below(area.height())};
    }

    // A modal box is up: the player can't reach the screens, but time goes on.
    void underTheBox() {
        const std::string text = program_->reporter.errors.back().text;
        log_.push_back("  box \"" + text + "\"");
        if (boxes_.count(text)) {
            broken("two boxes say \"" + text + "\" at once");
        }
        boxes_.insert(text);
        for (int n = below(3); n > 0; --n) {
            const int ms = 15 + below(400);
            log_.push_back("  advance " + std::to_string(ms) + " under the box");
            program_->advance(ms);
        }
        log_.push_back("  OK");
        boxes_.erase(boxes_.find(text));
    }

    void noteVisits() {
        const auto& forms = program_->app->screens().forms();
        for (std::size_t i = 0; i < forms.size(); ++i) {
            const bool visible = forms[i]->Visible;
            if (visible && !wasVisible_[i]) {
                ++visits_[kScreenNames[i]];
            }
            wasVisible_[i] = visible;
        }
    }

    bool check() {
        Application& app = *program_->app;
        if (app.dispatcher().reentries() != 0) {
            broken("a handler ran inside another");
        }
        if (app.screens().Terminated()) {
            return failures_.empty() ? true : report();
        }
        noteVisits();
        const std::vector<TForm*> shown = shownScreens();
        if (shown.empty()) {
            broken("the program runs with no screen visible");
        }
        std::set<const QWidget*> windows;
        for (const auto& form : app.screens().forms()) {
            const QWidget* window = viewOf(*form).window();
            windows.insert(window);
            if (window->isVisible() != bool(form->Visible)) {
                broken(nameOf(*form) + " is " + (form->Visible ? "visible" : "hidden") +
                       " but its window is " + (window->isVisible() ? "shown" : "not"));
            }
        }
        for (const QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && !windows.count(w)) {
                broken("a window that is no screen is shown: " + w->windowTitle().toStdString());
            }
        }
        checkCaptions();
        return failures_.empty() ? true : report();
    }

    void checkCaptions() {
        TForm2& race = *static_cast<TForm2*>(program_->app->screens().forms()[2].get());
        TForm3& arcade = *static_cast<TForm3*>(program_->app->screens().forms()[3].get());
        // Before the first "New Game" the race's labels hold the layout's
        // text; that starts the clock, and nothing stops it.
        if (race.Timer3.Enabled) {
            if (race.Label2.Caption.get() != std::to_string(Unit2::DistanceLeft)) {
                broken("race distance shows " + race.Label2.Caption.get() + ", counter " +
                       std::to_string(Unit2::DistanceLeft));
            }
            if (race.Label5.Caption.get() != std::to_string(Unit2::TimeLeft)) {
                broken("race time shows " + race.Label5.Caption.get() + ", counter " +
                       std::to_string(Unit2::TimeLeft));
            }
        }
        // A game held still runs nothing.
        if (race.PauseLabel.Visible && (race.Timer1.Enabled || race.Timer2.Enabled ||
                                        race.Timer3.Enabled || race.MediaPlayer1.Playing())) {
            broken("the race runs while paused");
        }
        if (arcade.PauseLabel.Visible && (arcade.Timer1.Enabled || arcade.MediaPlayer1.Playing())) {
            broken("the arcade runs while paused");
        }
        if (arcade.Label2.Caption.get() != std::to_string(Unit3::Score)) {
            broken("arcade score shows " + arcade.Label2.Caption.get() + ", counter " +
                   std::to_string(Unit3::Score));
        }
    }

    void broken(const std::string& what) { failures_.push_back(what); }

    bool report() {
        std::ostringstream out;
        for (const std::string& f : failures_) {
            out << "broken: " << f << "\n";
        }
        out << "seed " << seed_ << ", run " << runs_
            << "; replay with ZVORTAN_RANDOM_SEED=" << seed_ << ". Events of this run:\n";
        for (const std::string& line : log_) {
            out << "  " << line << "\n";
        }
        ADD_FAILURE() << out.str();
        return false;
    }

    std::uint64_t seed_;
    std::mt19937_64 random_;
    const DataFolder& broken_;
    std::unique_ptr<Program> program_;
    bool racer_ = false;
    std::vector<std::string> log_;
    std::vector<std::string> failures_;
    std::multiset<std::string> boxes_;
    std::vector<bool> wasVisible_;
    std::map<std::string, int> visits_;
    int runs_ = 0;
};

TEST(RandomInput, everyRuleHoldsAfterEveryEventAndEveryScreenIsSeenOften) {
    const auto seed = std::uint64_t(fromEnvironment("ZVORTAN_RANDOM_SEED", kDefaultSeed));
    const long events = fromEnvironment("ZVORTAN_RANDOM_EVENTS", kDefaultEvents);
    DataFolder broken;
    broken.write("graphics/car1a.bmp", "BM not a picture");
    broken.remove("graphics/car4.bmp");

    RandomPlay play(seed, broken);
    ASSERT_TRUE(play.play(events));
    std::ostringstream seen;
    for (const auto& [name, count] : play.visits()) {
        seen << name << " " << count << ", ";
    }
    std::printf("%ld events, %d runs; screens seen: %s\n", events, play.runs(), seen.str().c_str());
    for (const char* name : kScreenNames) {
        const auto it = play.visits().find(name);
        const long least =
            events / (std::string(name) == "Form7" ? kEventsPerVictory : kEventsPerVisit);
        EXPECT_GE(it == play.visits().end() ? 0 : it->second, least)
            << name << " was seen too seldom in " << events << " events";
    }
}

} // namespace
