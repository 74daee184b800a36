// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"
#include "app/Program.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioEngine.h"
#include "platform/base/Translation.h"
#include "platform/input/Gamepads.h"
#include "platform/program/Application.h"
#include "platform/view/MessageBoxReporter.h"
#include "platform/view/Toolkit.h"

#include <iostream>

int main(int argc, char** argv) {
    // Before anything is written or drawn, --help included.
    platform::chooseLanguage(app::languageOption(argc, argv));
    if (const auto status = app::answerCommandLine(argc, argv, std::cout, std::cerr)) {
        return *status;
    }
    platform::Toolkit toolkit(argc, argv);
    platform::audio::AudioEngine audio(toolkit.clock(), nullptr, app::kSoundFontPath);
    platform::MessageBoxReporter reporter;
    platform::Application application(toolkit.clock(), audio, reporter, toolkit.dataDir(),
                                      toolkit.programPath());
    if (!app::createScreens(application, reporter)) {
        return 1;
    }
    platform::Gamepads pads(application.clock(), application.screens().keyboard());
    // The SoundFont, the pads and Qt's own words would only hold the intro's first
    // frame back.
    toolkit.afterFirstFrame([&audio, &pads] {
        platform::installToolkitLanguage();
        audio.loadSoundFontSoon();
        pads.start();
    });
    return application.Run();
}
