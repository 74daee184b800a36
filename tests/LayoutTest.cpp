// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include "platform/base/Errors.h"
#include "platform/elements/Layout.h"
#include "platform/elements/Timer.h"

#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Loads fixture layouts into one small form and checks which of them are refused. SampleScreen
// takes a layout's name and declares the elements and handlers the file has to match; loadFailure
// runs the loader on it and turns a LayoutError into its message. The plain test wants no message
// for the matching layout, while the parameterised one searches the message for the file's path
// and the culprit's name.
class SampleScreen : public TForm {
public:
    SampleScreen(Services& services, const std::string& layout)
        : TForm(services, "tests/fixtures/layouts/" + layout + ".json") {
        bind<SampleScreen>({
            {"PhotoClick", &SampleScreen::PhotoClick},
            {"ClockTimer", &SampleScreen::ClockTimer},
            {"FormKeyDown", &SampleScreen::FormKeyDown},
        });
    }

    Label Title{*this, "Title"};
    Image Photo{*this, "Photo"};
    Timer Clock{*this, "Clock"};

    void PhotoClick() {}
    void ClockTimer() {}
    void FormKeyDown(int) {}
};

struct BadLayout {
    const char* layout;
    const char* names; // what the message must mention besides the layout
};

class Layouts : public ProgramTest, public ::testing::WithParamInterface<BadLayout> {
protected:
    // The message, or empty when the layout loads.
    std::string loadFailure(const std::string& layout) {
        SampleScreen screen(*program.app, layout);
        std::vector<TForm*> madeBefore;
        for (const auto& form : program.app->screens().forms()) {
            madeBefore.push_back(form.get());
        }
        // The players are closed on both ways out, before the local screen is destroyed. The
        // message is returned as a string of its own, so it outlives the exception.
        try {
            loadLayout(screen, madeBefore);
            screen.create();
        } catch (const LayoutError& e) {
            screen.closePlayers();
            return e.what();
        }
        screen.closePlayers();
        return {};
    }
};

TEST_F(Layouts, sampleLayoutMatchingItsClassLoads) {
    EXPECT_EQ(loadFailure("Sample"), "");
}

TEST_P(Layouts, layoutThatDoesNotMatchItsClassIsRefusedNamingLayoutAndElement) {
    // A layout that loads after all gives an empty message, in which neither search finds its
    // text, so both expectations fail.
    const std::string message = loadFailure(GetParam().layout);
    EXPECT_NE(message.find(std::string("tests/fixtures/layouts/") + GetParam().layout + ".json"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find(GetParam().names), std::string::npos) << message;
}

// A layout with two names to mention gets two rows. GoogleTest needs unique test names, so the
// name joins both fields: SampleUnknownPropertyNamesPhoto stands beside
// SampleUnknownPropertyNamesColour.
INSTANTIATE_TEST_SUITE_P(
    Faults, Layouts,
    ::testing::Values(
        BadLayout{"SampleExtraElement", "Stranger"}, BadLayout{"SampleUnknownProperty", "Photo"},
        BadLayout{"SampleUnknownProperty", "Colour"}, BadLayout{"SampleWrongType", "Photo"},
        BadLayout{"SampleUnknownHandler", "Clock"}, BadLayout{"SampleUnknownHandler", "ClockTick"},
        BadLayout{"SampleKeyHandlerOnTimer", "Clock"}, BadLayout{"SampleMissingElement", "Title"},
        BadLayout{"SampleUnboundHandler", "FormKeyDown"},
        BadLayout{"SampleMissingIcon", "noSuchIcon"}, BadLayout{"SampleUnknownKey", "F13"},
        BadLayout{"SampleUnknownPopupParent", "Unit42"}),
    [](const auto& info) { return std::string(info.param.layout) + "Names" + info.param.names; });

} // namespace
