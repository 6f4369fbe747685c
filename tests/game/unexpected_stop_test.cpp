/*
 * Checks that UnexpectedStop, given the text of a caught exception, shows the stop message to the
 * caller and writes exactly one dated log line.
 */
#include <gtest/gtest.h>

#include <new>

#include "game/text.h"
#include "game/town.h"
#include "tests/support/realm_fixture.h"

TEST(UnexpectedStop, BothScreensAndTheLogSayTheDoorStopped) {
  RealmFixture f;
  // Day of week 2 is Tuesday, and 13:07 appears in the log as 01:07.
  f.env.clock.Set(host::DateTime{2026, 12, 22, 2, 13, 7, 0, 0});
  // As main's last-resort catch gets it.
  try {
    throw std::bad_alloc();
  } catch (const std::exception& e) {
    UnexpectedStop(e.what());
  }
  EXPECT_NE(f.TakeSent().find("Duskmoor Stopped On An Unexpected Error!"), std::string::npos);
  auto log = f.LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "*** ERROR... Duskmoor Stopped On An Unexpected Error (std::bad_alloc) on Tuesday Dec. 22, 2026 at 01:07");
}
