#include "tests/support/door_fixture.h"

#include <gtest/gtest.h>

#include "door/caller.h"
#include "host/seams.h"

DoorTestEnv::DoorTestEnv() {
  host::Seam.TimeSource = &clock;
  host::Seam.Random = &random;
  host::Seam.Sleeper = &waiter;
  DoorConsoleReset();
  CallerInfo = CallerInfoRecord{};
  CallerInfo.UserName = "Test Caller";
  CallerInfo.ConnectSpeed = 38400;  // remote, so every screen reaches the scripted link
  Door.Link = &link;
  Door.Keyboard = &keyboard;
}

DoorTestEnv::~DoorTestEnv() {
  // A queued result beyond its draw's range means the draw asked for another range than the
  // test meant it to.
  for (const std::string& m : random.Misfits()) ADD_FAILURE() << "random draw: " << m;
  DoorConsoleReset();
}

std::string DoorTestEnv::Row(int row) const {
  std::string s = Door.Screen.RowText(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string DoorTestEnv::ScreenText() const {
  std::string all;
  for (int r = 1; r <= 23; ++r) all += Row(r) + "\n";
  return all;
}

// Rows are searched untrimmed and one at a time, so text running over a row's end is not found.
bool DoorTestEnv::ScreenHas(const std::string& text) const {
  for (int r = 1; r <= 23; ++r)
    if (Door.Screen.RowText(r).find(text) != std::string::npos) return true;
  return false;
}
