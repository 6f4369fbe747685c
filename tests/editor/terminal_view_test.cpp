// The editor as the sysop's terminal shows it: the grid goes through the local terminal's
// renderer into a terminal emulator.
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "host/screenrenderer.h"
#include "tests/support/caller_screen.h"

namespace {

class EmulatedTerminal : public editor::Display {
 public:
  void Show(const host::TextScreen& screen) override {
    ++Draws;
    Terminal.Feed(renderer_.Update(screen));
  }
  // A resized terminal: what it showed is gone.
  bool Outdated() override {
    bool lost = Lost;
    Lost = false;
    if (lost) renderer_.Invalidate();
    return lost;
  }
  CallerScreen Terminal;
  int Draws = 0;
  bool Lost = false;

 private:
  host::ScreenRenderer renderer_;
};

class TerminalViewTest : public EditorTest {
 protected:
  EmulatedTerminal display_;
  editor::Console shown_{keys_, &display_};
};

}  // namespace

TEST_F(TerminalViewTest, TheFormReachesTheTerminalWithItsColours) {
  DuskmoorRecord r = Record("ON SCREEN");
  r.SetMoolaGold(2500000);
  r.SetMarkedForDeletion(0);
  WriteRecords({r});
  keys_.Screen = &shown_.Screen;
  keys_.Type("screen\ry");
  editor::EditorSetup setup;
  setup.Directory = Dir();
  // The keys run out at the form's prompt, where the editor waits.
  EXPECT_EQ(editor::RunEditor(shown_, setup), editor::RunEnd::KeyboardGone);

  const CallerScreen& t = display_.Terminal;
  EXPECT_EQ(t.Text(3, 1, 15), "Record # 0 of 1");
  EXPECT_EQ(t.Text(1, 3, 26), "<A> User Logon Name: ON SC");
  EXPECT_EQ(t.Text(5, 4, 32), "Gold In Bank Of Moola: 2,500,000");
  EXPECT_EQ(t.Text(40, 14, 40), "<Z> Marked For Deletion?..........: No  ");
  EXPECT_EQ(t.Text(28, 24, 25), "Choice, <A - Y>, <Q>uit? ");
  EXPECT_EQ(t.Attribute(5, 4), 0x1E);   // yellow on blue
  EXPECT_EQ(t.Attribute(1, 3), 0x1F);   // white bracket
  EXPECT_EQ(t.Attribute(2, 3), 0x1C);   // light red letter
  EXPECT_EQ(t.CursorColumn(), 53);
  EXPECT_EQ(t.CursorRow(), 24);
}

TEST_F(TerminalViewTest, AnUnchangedScreenIsShownAgainWhenTheTerminalLostIt) {
  shown_.Write("Record # 0 of 1");
  shown_.Present();
  shown_.Present();
  EXPECT_EQ(display_.Draws, 1);  // unchanged: not sent again
  display_.Lost = true;
  shown_.Present();
  EXPECT_EQ(display_.Draws, 2);
  EXPECT_EQ(display_.Terminal.Row(1), "Record # 0 of 1");
}

TEST_F(TerminalViewTest, TheScreenIsDrawnOncePerWaitNotPerWrite) {
  WriteRecords({Record("ONE"), Record("TWO"), Record("THREE")});
  keys_.Type("\r");
  editor::EditorSetup setup;
  setup.Directory = Dir();
  EXPECT_EQ(editor::RunEditor(shown_, setup), editor::RunEnd::Quit);
  // Keys typed ahead are taken without drawing; the final screen is drawn once at the end.
  EXPECT_EQ(display_.Draws, 1);
  EXPECT_EQ(display_.Terminal.Row(1), "");
  EXPECT_EQ(display_.Terminal.Attribute(1, 1), 0x07);
}
