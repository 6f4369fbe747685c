#include "game/realm.h"

#include "host/clock.h"

RealmState Realm;

int ReadCurrentDay() {
  Realm.CurrentDay = host::TheClock().Now().Day;
  return Realm.CurrentDay;
}
