/*
 * Holds the shared run state and refreshes its date from the host clock.
 */
#include "game/realm.h"

#include "host/clock.h"

RealmState Realm;

int32_t ReadCurrentDay() {
  host::DateTime now = host::TheClock().Now();
  Realm.CurrentDate = CalendarDate{now.Year, now.Month, now.Day};
  Realm.CurrentDay = DayNumber(Realm.CurrentDate);
  return Realm.CurrentDay;
}
