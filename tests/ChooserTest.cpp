// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include "game/Unit2.h"
#include "game/Unit3.h"
#include "game/Unit5.h"
#include "game/Unit6.h"
#include "screens/Unit1.h"

#include "platform/media/Bitmap.h"

#include <string>

using namespace platform;

namespace {

// Checks that clicking a vehicle's picture on a chooser form loads that vehicle into the matching
// mode's Shape3, sized and placed at its start, and hides the chooser. kModes pairs each chooser
// with its mode and kVehicles gives the sizes to expect, so the first two tests run over every
// pair. The rows hold functions, which follow the global form pointers when a test calls them and
// not when the table is built. Later tests cover choices in mid-game, from behind the menu and
// with broken files.
struct ModeScreen {
    const char* name;
    TForm& (*chooser)();
    Image& (*image)(int which); // 0 car, 1 motorcycle, 2 monster truck
    TForm& (*mode)();
    Image& (*player)();
    Timer& (*tick)();
};

Image& form5Image(int which) {
    return which == 0 ? Form5->Image1 : which == 1 ? Form5->Shap2 : Form5->Image2;
}
Image& form6Image(int which) {
    return which == 0 ? Form6->Image1 : which == 1 ? Form6->Shap2 : Form6->Image2;
}

const ModeScreen kModes[] = {
    {"race", []() -> TForm& { return *Form5; }, form5Image, []() -> TForm& { return *Form2; },
     []() -> Image& { return Form2->Shape3; }, []() -> Timer& { return Form2->Timer1; }},
    {"arcade", []() -> TForm& { return *Form6; }, form6Image, []() -> TForm& { return *Form3; },
     []() -> Image& { return Form3->Shape3; }, []() -> Timer& { return Form3->Timer1; }},
};

struct Vehicle {
    int which;
    const char* file;
    int width;
    int height;
    int top; // 375 - height - 30: the bottom edge on the road's last row
};

// Height and top agree on one bottom edge: 65 + 280, 58 + 287 and 67 + 278 each give 345.
const Vehicle kVehicles[] = {
    {0, "graphics/car1a.bmp", 33, 65, 280},
    {1, "graphics/car3a.bmp", 21, 58, 287},
    {2, "graphics/car5a.bmp", 57, 67, 278},
};

} // namespace

class Chooser : public ProgramTest {};

TEST_F(Chooser, eachPictureStandsItsVehicleAtTheBottomOfItsModesRoad) {
    for (const ModeScreen& m : kModes) {
        for (const Vehicle& v : kVehicles) {
            SCOPED_TRACE(std::string(m.name) + " " + v.file);
            // The click hides the chooser and the pairs share one program, so both forms are shown
            // again for each pair.
            m.mode().Show();
            m.chooser().Show();
            m.player().Left = 300; // wherever it was before
            click(m.image(v.which));

            EXPECT_EQ(m.player().Width, v.width);
            EXPECT_EQ(m.player().Height, v.height);
            EXPECT_EQ(m.player().Left, 152);
            EXPECT_EQ(m.player().Top, v.top);
            EXPECT_EQ(m.player().Top + m.player().Height, 345);
            EXPECT_FALSE(m.chooser().Visible);
            // A choice neither shows the vehicle nor starts a game.
            EXPECT_FALSE(m.player().Visible);
            EXPECT_FALSE(m.tick().Enabled);
            EXPECT_TRUE(m.mode().Visible);
            EXPECT_TRUE(program.reporter.errors.empty());
        }
    }
}

TEST_F(Chooser, previewsShowExactlyTheVehiclesTheyLoadUnderAHandPointer) {
    for (const ModeScreen& m : kModes) {
        for (const Vehicle& v : kVehicles) {
            SCOPED_TRACE(std::string(m.name) + " " + v.file);
            Image& preview = m.image(v.which);
            EXPECT_EQ(preview.Width, v.width);
            EXPECT_EQ(preview.Height, v.height);
            EXPECT_EQ(preview.Cursor, Cursor::HandPoint);
            EXPECT_TRUE(preview.Transparent);
            click(preview);
            // Stops the test on an empty picture, because the next line dereferences its bitmap.
            ASSERT_FALSE(m.player().Picture.Empty());
            EXPECT_EQ(m.player().Picture.bitmap()->opaque(), preview.Picture.bitmap()->opaque());
        }
    }
}

TEST_F(Chooser, aSecondChoiceInTheMiddleOfAGameSwapsTheVehicleAndReturnsItToTheStart) {
    TForm3& arcade = *Form3;
    // Fixed draws make the run repeatable: a draw from 6, which picks the oncoming car's picture,
    // gives 0, and another from n gives n - 1.
    program.app->random().setSource([](int n) { return n == 6 ? 0 : n - 1; });
    arcade.Show();
    click(Form6->Image1);
    click(arcade.SpeedButton2);
    key(arcade, VK_LEFT);
    key(arcade, VK_LEFT);
    advance(400);
    // The car must have left 152, here by 20 pixels, or the return checked below would prove
    // nothing.
    ASSERT_EQ(arcade.Shape3.Left, 132);

    Form6->Show();
    click(Form6->Shap2);
    EXPECT_EQ(arcade.Shape3.Left, 152);
    EXPECT_EQ(arcade.Shape3.Top, 287);
    EXPECT_EQ(arcade.Shape3.Width, 21);
    EXPECT_TRUE(arcade.Shape3.Visible);
    EXPECT_TRUE(arcade.Timer1.Enabled);
    const int top = arcade.Shape5.Top;
    advance(40);
    // One tick of 40 ms still moves Shape5 down 7 pixels, so the game really goes on after the
    // swap.
    EXPECT_EQ(arcade.Shape5.Top, top + 7);
}

// Closes the chooser twice without a choice: first when the race has no vehicle, so its picture
// stays empty, then after the truck was chosen, whose width of 57 must remain.
TEST_F(Chooser, closingTheRaceChooserKeepsWhateverVehicleTheRaceHad) {
    TForm2& race = *Form2;
    click(Fmain->Button2);
    ASSERT_TRUE(Form5->Visible);
    Form5->Close();
    EXPECT_FALSE(Form5->Visible);
    EXPECT_TRUE(race.Visible);
    EXPECT_FALSE(program.app->screens().Terminated());
    EXPECT_TRUE(race.Shape3.Picture.Empty());

    click(race.SpeedButton1); // Main menu
    click(Fmain->Button2);
    click(Form5->Image2);
    click(race.SpeedButton1);
    click(Fmain->Button2);
    Form5->Close();
    EXPECT_EQ(race.Shape3.Width, 57);
    EXPECT_EQ(race.Shape3.Top, 278);
}

TEST_F(Chooser, aChooserLeftOpenBehindTheMenuStillServesItsMode) {
    click(Fmain->Button1);
    click(Form3->SpeedButton3); // Main menu, no choice made
    EXPECT_TRUE(Form6->Visible);
    EXPECT_TRUE(Fmain->Visible);
    EXPECT_FALSE(Form3->Visible);

    // The choice reaches the hidden arcade form without showing it, and leaves the race's vehicle
    // alone.
    click(Form6->Image2);
    EXPECT_FALSE(Form6->Visible);
    EXPECT_EQ(Form3->Shape3.Width, 57);
    EXPECT_EQ(Form3->Shape3.Top, 278);
    EXPECT_FALSE(Form3->Visible);
    EXPECT_TRUE(Form2->Shape3.Picture.Empty());
}

// Holds only the folder and no Program, since a file has to be broken before the program starts on
// it.
class ChooserWithBrokenFiles : public ::testing::Test {
protected:
    DataFolder data;
};

TEST_F(ChooserWithBrokenFiles, anUnreadableVehicleIsReportedEachClickAndChangesNothing) {
    struct Case {
        const char* file;
        bool missing;
        const char* expected; // empty: "Cannot open file <path>."
    };
    // Both rows work on one folder, so the second writes anew the file that the first removed.
    const Case cases[] = {
        {"graphics/car3a.bmp", true, ""},
        {"graphics/car3a.bmp", false, "Bitmap image is not valid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        if (c.missing) {
            data.remove(c.file);
        } else {
            data.write(c.file, "BM this is no bitmap");
        }
        // A new program for each row, so the two errors counted below are this row's own.
        Program program(data.path());
        ASSERT_TRUE(program.started());
        TForm3& arcade = *Form3;
        program.click(Fmain->Button1);
        // A good choice first gives the arcade a 33 by 65 car, the state that the two failed
        // clicks must leave alone. It also hides the chooser, hence the Show.
        program.click(Form6->Image1);
        Form6->Show();
        program.click(Form6->Shap2);
        program.click(Form6->Shap2);

        const std::string expected =
            *c.expected ? std::string(c.expected) : "Cannot open file " + data.file(c.file) + ".";
        ASSERT_EQ(program.reporter.errors.size(), 2u);
        EXPECT_EQ(program.reporter.errors[0].text, expected);
        EXPECT_EQ(program.reporter.errors[1].text, expected);
        EXPECT_TRUE(Form6->Visible);
        EXPECT_EQ(arcade.Shape3.Width, 33);
        EXPECT_EQ(arcade.Shape3.Height, 65);
        EXPECT_EQ(arcade.Shape3.Top, 280);
        EXPECT_EQ(arcade.Shape3.Left, 152);

        // The other vehicles still work.
        program.click(Form6->Image2);
        EXPECT_FALSE(Form6->Visible);
        EXPECT_EQ(arcade.Shape3.Width, 57);
    }
}
