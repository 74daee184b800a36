// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Program.h"

#include "game/BestScore.h"
#include "game/Unit2.h"
#include "game/Unit3.h"
#include "game/Unit5.h"
#include "game/Unit6.h"
#include "platform/base/ErrorReporter.h"
#include "platform/base/Errors.h"
#include "platform/program/Application.h"
#include "platform/store/Settings.h"
#include "screens/Unit1.h"
#include "screens/Unit4.h"
#include "screens/Unit7.h"
#include "screens/Unit8.h"
#include "screens/Unit9.h"

#include <exception>
#include <new>

namespace app {

// Makes start-up all or nothing: the first screen that throws ends the rest, and each kind of
// exception becomes one fatal report and false. The caller must not run the game after that,
// because handlers such as TForm2's follow Form7 and Fmain with no null test. Stale temporaries go
// first, outside the try block, before the screens are made.
bool createScreens(platform::Application& app, platform::ErrorReporter& reporter) {
    platform::settingsFile().removeStaleTemporary();
    game::recordFile().removeStaleTemporary();
    const std::string title = platform::tr(platform::kFatalErrorTitle);
    try {
        platform::Screens& screens = app.screens();
        screens.CreateForm(Form4);
        screens.CreateForm(Fmain);
        screens.CreateForm(Form2);
        screens.CreateForm(Form3);
        screens.CreateForm(Form5);
        screens.CreateForm(Form6);
        screens.CreateForm(Form7);
        screens.CreateForm(Form8);
        screens.CreateForm(Form9);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler must stand above that one for
        // these words to be shown.
        reporter.showFatal(title,
                           platform::tr(platform::mark("Error box/start", "Out of memory.")));
        return false;
    } catch (const std::exception& e) {
        // A sound that won't open, a picture that won't load, or anything
        // else: the game can't start without all its screens.
        reporter.showFatal(title, e.what());
        return false;
    } catch (...) {
        // Takes what doesn't derive from std::exception and so has no what() to show.
        reporter.showFatal(title,
                           platform::tr(platform::mark("Error box/start", "Unexpected error.")));
        return false;
    }
    return true;
}

} // namespace app
