// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include "platform/view/FormView.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include "screens/Unit1.h"
#include "screens/Unit4.h"
#include "screens/Unit8.h"
#include "screens/Unit9.h"

#include <string>
#include <vector>

using namespace platform;

namespace {

// Checks the two text screens opened from the menu: what their memos hold, what the toolkit's text
// box shows, and how the keyboard leads back. Each test starts on the menu of a fresh program. A
// table with one row per screen lets the keyboard test walk both with the same steps.
struct TextScreen {
    const char* name;
    TForm& (*form)();
    Memo& (*memo)();
    Button& (*back)();
    Button TFmain::*menuButton;
};

// The rows hold functions because the table is built before any program exists: Form8 and Form9
// are read only when a row is used. The menu button is a pointer to member for the same reason,
// applied to Fmain at the click.
const TextScreen kScreens[] = {
    {"help", []() -> TForm& { return *Form9; }, []() -> Memo& { return Form9->Memo1; },
     []() -> Button& { return Form9->Button1; }, &TFmain::Button4},
    {"about", []() -> TForm& { return *Form8; }, []() -> Memo& { return Form8->Memo1; },
     []() -> Button& { return Form8->Button1; }, &TFmain::Button5},
};

// Reads the text back from the widget, not from the memo's Lines. Without a plain text box it
// returns a marker, so a comparison fails readably instead of following a null pointer.
std::string shownText(Memo& memo) {
    auto* box = qobject_cast<QPlainTextEdit*>(viewOf(memo.Owner()).widgetFor(memo));
    return box ? box->toPlainText().toStdString() : "<no text box>";
}

} // namespace

class HelpAbout : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        goTo(Place::Menu);
    }
};

TEST_F(HelpAbout, theHelpTextIsShownExactlyTrailingBlanksIncluded) {
    const std::vector<std::string> expected = {
        "Все предельно просто:",
        "Лево-право - движение налево, и, соответственно, ",
        "направо.",
        "В обычном заезде можно разгоняться и тормозить.",
        "Суть и ребенку понятна: уворачивешься от несущихся ",
        "(или падающих :) ) на тебя машин. ",
        "",
        "",
        "P.S. Для нормальной работы заставки установите ",
        "шрифты из папки 'FONTS'.",
    };
    EXPECT_EQ(Form9->Memo1.Lines, expected);
    std::string joined;
    // The first line is told by its address, not its text, so the newlines fall only between lines
    // and blank lines keep theirs.
    for (const auto& line : expected) {
        joined += (&line == &expected.front() ? "" : "\n") + line;
    }
    EXPECT_EQ(shownText(Form9->Memo1), joined);
}

TEST_F(HelpAbout, theAboutTextCreditsTheTeamAndGivesAPlaceholderAddress) {
    const std::vector<std::string>& lines = Form8->Memo1.Lines;
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0].rfind("Графика и дизайн - ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("Все остальное - ", 0), 0u);
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "Надеемся, наш продукт доставит Вам удовольствие!");
    const std::string ask = "Если у Вас возникнут какие-то вопросы, пишите нам на ";
    // Has to hold before the cut below, as substr throws when its start lies beyond the end.
    ASSERT_EQ(lines[4].rfind(ask, 0), 0u);
    const std::string address = lines[4].substr(ask.size());
    EXPECT_TRUE(address.ends_with("@example.org")) << address;
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "Спасибо за внимание!");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "1999 ");
    EXPECT_EQ(lines[9], "ZEBRANO STUDIO");
}

TEST_F(HelpAbout, focusStartsInTheReadOnlyTextAndTabThenEnterGoesBack) {
    for (const TextScreen& s : kScreens) {
        SCOPED_TRACE(s.name);
        click(Fmain->*s.menuButton);
        ASSERT_TRUE(s.form().Visible);
        EXPECT_FALSE(Fmain->Visible);

        QWidget* window = viewOf(s.form()).window();
        // focusWidget() answers only for the active window.
        QApplication::setActiveWindow(window);
        QWidget* box = viewOf(s.form()).widgetFor(s.memo());
        EXPECT_EQ(QApplication::focusWidget(), box);
        const std::string before = shownText(s.memo());
        QTest::keyClicks(box, "xyz");
        QTest::keyClick(box, Qt::Key_Backspace);
        EXPECT_EQ(shownText(s.memo()), before) << "the text can't be changed";

        QTest::keyClick(box, Qt::Key_Tab);
        QWidget* back = viewOf(s.form()).widgetFor(s.back());
        ASSERT_EQ(QApplication::focusWidget(), back);
        // Leaves the menu showing again, which the next row's click needs.
        QTest::keyClick(back, Qt::Key_Return);
        EXPECT_FALSE(s.form().Visible);
        EXPECT_TRUE(Fmain->Visible);
    }
}
