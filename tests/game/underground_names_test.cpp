/*
 * Plays scripted visits to the UnderGround screen and checks its menu, the enemy lookup and the
 * renaming of alias, armour and weapon. A test lays out a realm with Town(), types its keys
 * through TownVisit::Run, then compares the caller's screen, the transcript and the player record
 * read back from disk, where the gold shows whether a service was charged. CheckAlias and
 * CheckRename take one table row each into a fresh realm, so no case sees what an earlier one
 * wrote. A script that stops at a pause ends the visit with HungUp and leaves that page on the
 * screen to be read.
 */
#include <gtest/gtest.h>

#include "game/locations.h"
#include "tests/game/town_visit.h"

namespace {

// The caller is record 0; the others are there to be looked at.
RealmLayout Town(PlayerRecord me, const std::vector<PlayerRecord>& others) {
  RealmLayout l;
  // The caller has to go in first, which moves the others up by one: others[1] is record 2 on
  // disk. Only the caller gets an account.
  l.Players.push_back(me);
  for (const PlayerRecord& o : others) l.Players.push_back(o);
  l.Accounts = {MakeAccount(me.RealName())};
  return l;
}

PlayerRecord Me(int32_t gold = 100000, int16_t level = 2) {
  // The alias carries a colour code, so a test can tell the stored "`2Shadow" from the plain
  // "Shadow". At the default level 2 an enemy lookup costs 2 * 50 = 100 gold.
  PlayerRecord p = MakePlayer("`2Shadow", "SHADOW MAN");
  p.SetGold(gold);
  p.SetLevel(level);
  return p;
}

PlayerRecord Named(const std::string& name) { return MakePlayer(name, "REAL " + name); }

TEST(UnderGroundScreen, MenuAndPromptAtTheirPlaces) {
  TownVisit v(Town(Me(), {}));
  EXPECT_EQ(v.Run(UnderGround, "q"), VisitEnd::Returned);
  const CallerScreen& s = v.screen;
  // Row() text is cut with offsets from 0, while Text() and Attribute() count columns from 1:
  // offset 23 here is column 24.
  EXPECT_EQ(s.Row(2).substr(23), "-  T h e  U n d e r G r o u n d  -");
  // The bar fills columns 23 to 58. Reading one cell more, the blank in column 59, shows that it
  // ends there.
  EXPECT_EQ(s.Text(23, 3, 37), std::string(36, '*') + " ");
  EXPECT_EQ(s.Attribute(23, 3), 2);
  EXPECT_EQ(s.Attribute(24, 3), 10);
  EXPECT_EQ(s.Row(5), "As you enter the seedy back alleys of this town, you smell the stench and see");
  const char* items[] = {"<A> View Your Enemies",   "<B> Change Your Alias Name", "<C> ReName Your Armour",
                         "<D> ReName Your Weapon",  "<E> Sell Your Fairy",        "<F> Buy A Fairy",
                         "<G> Sell A Child",        "<H> Deposit Your Armour",    "<I> Withdrawl Your Armour",
                         "<J> Deposit Your Weapon", "<K> Withdrawl Your Weapon",  "<R>ob The UnderGround ($$$)",
                         "<Q>uit To Main Menu"};
  int row = 9;
  for (const char* item : items) EXPECT_EQ(s.Row(row++).substr(27), item);
  // The items start at offset 27, which is column 28: the "<" stands there in colour 2 and the
  // letter after it in colour 10.
  EXPECT_EQ(s.Attribute(29, 9), 10);  // the key letter
  EXPECT_EQ(s.Attribute(28, 9), 2);
  EXPECT_EQ(s.Row(23).substr(27), "What Do You Want KID? :Q");
}

TEST(UnderGroundScreen, UnknownKeysRedrawAndLowerCaseWorks) {
  TownVisit v(Town(Me(), {}));
  EXPECT_EQ(v.Run(UnderGround, "z5q"), VisitEnd::Returned);
  // One prompt for each key: z and 5 each bring the menu back, and q answers the third.
  EXPECT_EQ(v.SentCount("What Do You Want KID? :"), 3u);
  EXPECT_EQ(v.screen.Row(23).substr(27), "What Do You Want KID? :Q");  // only a known key is echoed
}

// --- View Your Enemies ---

TEST(UnderGroundEnemies, EveryMatchOfferedInFileOrderAndDecliningCostsNothing) {
  TownVisit v(Town(Me(), {Named("Bobby"), Named("Alice"), Named("bob"), Named("Jimbob"), Named("Rob")}));
  // The keys in order: a for the lookup, y to the fee, the name with Enter, n to three matches,
  // Enter after the message that nobody is known, q to leave. Alice and Rob do not contain "bob"
  // and are passed over; Jimbob matches in the middle of the name.
  EXPECT_EQ(v.Run(UnderGround, "ay" "bob\r" "nnn" "\r" "q"), VisitEnd::Returned);
  EXPECT_EQ(v.Between("You mean: ", ", y/N :"), (std::vector<std::string>{"Bobby", "bob", "Jimbob"}));
  EXPECT_TRUE(v.SentHas("That adventurer is not known in this land."));
  EXPECT_EQ(v.Me().Gold(), 100000);
}

TEST(UnderGroundEnemies, AcceptedMatchShowsTheStatisticsAndCharges) {
  // The colour code inside the alias splits "Bob", so the typed "BOB" matches only when codes and
  // case are both ignored.
  PlayerRecord bob = Named("`4B`2ob");
  bob.SetLevel(5);
  bob.SetLifeState(5);
  bob.SetHitPoints(-3);
  bob.SetMaxHitPoints(90);
  // Only the number is set to 0; the name field keeps what MakePlayer put there. The "Fists"
  // expected below therefore has to come from the number.
  bob.SetWeaponNumber(0);
  bob.SetArmourNumber(4);
  bob.SetArmourName("Chain");
  bob.SetStrength(1234);
  bob.SetDefense(77);
  bob.SetCharm(9);
  bob.SetGems(8);
  bob.SetGold(2500000);
  bob.SetExperience(123456);
  bob.SetHorse(1);
  bob.SetMysticalSkillMax(3);
  bob.SetThievingSkillMax(4);
  bob.SetDeathKnightSkillMax(40);
  TownVisit v(Town(Me(100000, 3), {Named("Bobby"), bob}));
  // Decline Bobby, take Bob; stop at the last <Enter> to see the statistics.
  EXPECT_EQ(v.Run(UnderGround, "Ay" "BOB\r" "ny"), VisitEnd::HungUp);
  const CallerScreen& s = v.screen;
  EXPECT_EQ(s.Row(1).substr(27), "Bob's Stats :");
  EXPECT_EQ(s.Row(2).substr(26), "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
  const char* rows[] = {"Level.....: 5 -DEAD-",
                        "Hit Points: 0",
                        "Weapon....: Fists",
                        "Armour....: Chain",
                        "Strength..: 1,234",
                        "Defense...: 77",
                        "Charm.....: 9",
                        "Gems On Hand: 8",
                        "Gold On Hand: 2,500,000",
                        "Experience..: 123,456",
                        "Owns A Horse: Yes",
                        "Max. Mystical Skill Points: 3/40",
                        "Max. Thieving Skill Points: 4/40",
                        "Max. Death Knight Skill Points: 40/40"};
  int row = 4;
  for (const char* r : rows) EXPECT_EQ(s.Row(row++).substr(27), r);
  // "Level.....: 5 " is 14 characters long, so column 28 + 14 = 42 is the first cell of the life
  // state. A level of two digits would move it.
  EXPECT_EQ(s.Attribute(28 + 14, 4), 12);  // -DEAD- in light red
  EXPECT_EQ(s.Row(20).substr(21), "Don't tell anyone I showed you this!");
  EXPECT_EQ(s.Text(36, 22, 7), "<Enter>");
  // The fee follows the caller's level 3 and not the enemy's level 5: 3 * 50 = 150, leaving
  // 99,850. Declining Bobby first added nothing to it.
  EXPECT_EQ(v.Me().Gold(), 100000 - 3 * 50);
  // Bob is record 2, after the caller and Bobby. Comparing all the bytes also covers fields that
  // the statistics do not show.
  EXPECT_EQ(v.realm.PlayerOnDisk(2).Bytes, bob.Bytes);  // the enemy is only looked at
}

// Dead or alive is the life state alone, and the hit points are shown apart from it.
TEST(UnderGroundEnemies, LifeStateAndHitPointsAreShownEachOnItsOwn) {
  struct Case {
    uint8_t LifeState;
    int16_t HitPoints;
    const char* Level;
    // Below zero the hit points are shown as a bare "0" without the maximum, while exactly zero
    // still gives "0/90".
    const char* Hits;
    uint8_t StateColour;
  } cases[] = {
      {5, 40, "Level.....: 6 -DEAD-", "Hit Points: 40/90", 12},  // dead with hit points left
      {0, -3, "Level.....: 6 -Alive-", "Hit Points: 0", 2},      // alive with none
      {0, 0, "Level.....: 6 -Alive-", "Hit Points: 0/90", 2},
      {1, 12, "Level.....: 6 -Alive-", "Hit Points: 12/90", 2},  // only 5 is dead
  };
  for (const Case& c : cases) {
    PlayerRecord enemy = Named("Eve");
    enemy.SetLevel(6);
    enemy.SetLifeState(c.LifeState);
    enemy.SetHitPoints(c.HitPoints);
    enemy.SetMaxHitPoints(90);
    TownVisit v(Town(Me(), {enemy}));
    // The script ends at the pause after the statistics, so their page is still on the screen for
    // the row checks. With an Enter and a q the menu would have replaced it.
    EXPECT_EQ(v.Run(UnderGround, "Ay" "eve\r" "y"), VisitEnd::HungUp);
    EXPECT_EQ(v.screen.Row(4).substr(27), c.Level) << int{c.LifeState} << " " << c.HitPoints;
    EXPECT_EQ(v.screen.Row(5).substr(27), c.Hits) << int{c.LifeState} << " " << c.HitPoints;
    EXPECT_EQ(v.screen.Attribute(28 + 14, 4), c.StateColour) << int{c.LifeState} << " " << c.HitPoints;
  }
}

TEST(UnderGroundEnemies, MatchesThroughColourCodes) {
  // The code stands between R and e, so the stored bytes do not contain "red". The transcript
  // gives plain "Red" because Between() works on the text without escape sequences.
  TownVisit v(Town(Me(), {Named("R`4ed")}));
  v.Run(UnderGround, "ay" "red\r" "n\r" "q");
  EXPECT_EQ(v.Between("You mean: ", ", y/N :"), (std::vector<std::string>{"Red"}));
}

TEST(UnderGroundEnemies, TheSearchCoversAHugePlayerFile) {
  std::vector<PlayerRecord> crowd;
  for (int i = 0; i < 600; ++i) crowd.push_back(Named("Nobody" + std::to_string(i)));
  // With the caller and 600 others before it, this is record 601, the last one. A search that
  // stopped early or held only part of the file would miss it.
  crowd.push_back(Named("Zed The Last"));
  TownVisit v(Town(Me(), crowd));
  v.Run(UnderGround, "ay" "zed\r" "y\r" "q");
  EXPECT_TRUE(v.SentHas("Zed The Last's Stats :"));
  EXPECT_EQ(v.Me().Gold(), 100000 - 100);
}

TEST(UnderGroundEnemies, RefusalsAndAbortsChargeNothing) {
  struct Case {
    const char* what;
    // The fee at level 2 is 100, so 99 is one short.
    int32_t gold;
    std::string keys;
    std::string shown;  // "" = nothing but the next pass
  };
  const Case cases[] = {
      {"declined the fee", 100000, "an", ""},
      {"fee not affordable", 99, "ay", "Hey, what are you trying to pull here, you don't have enough gold!"},
      {"empty name", 100000, "ay\r", ""},
      {"one blank", 100000, "ay \r", "STOP Fooling Around Will Ya!"},
      {"two blanks", 100000, "ay  \r", "STOP Fooling Around Will Ya!"},
      {"three blanks inside", 100000, "ayb   b\r", "STOP Fooling Around Will Ya!"},
      {"nobody", 100000, "ayxyz\r", "That adventurer is not known in this land."},
  };
  for (const Case& c : cases) {
    TownVisit v(Town(Me(c.gold), {Named("Bobby")}));
    // The added Enter answers the pause after a message, and q leaves the menu. A case that asked
    // for more keys than these would end in HungUp and fail here.
    EXPECT_EQ(v.Run(UnderGround, c.keys + "\rq"), VisitEnd::Returned) << c.what;
    // Searching for an empty text succeeds in whatever was sent, so the check is made only where a
    // message is expected.
    if (!c.shown.empty()) {
      EXPECT_TRUE(v.SentHas(c.shown)) << c.what;
    }
    // None of these cases may get as far as offering a match, although Bobby is there to be found.
    EXPECT_FALSE(v.SentHas("You mean: ")) << c.what;
    EXPECT_EQ(v.Me().Gold(), c.gold) << c.what;
  }
  // A caller who cannot pay is turned away before the name is asked.
  TownVisit poor(Town(Me(99), {Named("Bobby")}));
  poor.Run(UnderGround, "ay\rq");
  EXPECT_FALSE(poor.SentHas("Enter FULL or PARTIAL name."));
}

// --- Change Your Alias Name ---

struct AliasCase {
  // Without the Enter, which CheckAlias adds.
  const char* typed;
  std::string stored;  // the alias on disk afterwards
  const char* shown;   // the refusal, or "" for none
};

void CheckAlias(const AliasCase& c) {
  // The others hold the names that count as taken. One has codes inside it, so "dark lord"
  // collides only if the codes are left out of the comparison. 10,000 gold covers the price of
  // 5,000.
  TownVisit v(Town(Me(10000), {Named("`5Dark `4Lord"), Named("Bobby")}));
  const int32_t gold = v.Me().Gold();
  // The confirmation is answered y when the screen asks it.
  v.Run(UnderGround, std::string("b") + c.typed + "\r" + "y" + "\r" + "q");
  const PlayerRecord after = v.Me();
  EXPECT_EQ(after.Name(), c.stored) << c.typed;
  // A row has no field for the price: an expected alias equal to the old one means that the gold
  // must stay too, and any other means 5,000 less.
  const bool changed = c.stored != "`2Shadow";
  EXPECT_EQ(after.Gold(), changed ? gold - 5000 : gold) << c.typed;
  if (*c.shown) {
    EXPECT_TRUE(v.SentHas(c.shown)) << c.typed;
  }
}

TEST(UnderGroundAlias, NamesAcceptedAndRefused) {
  // Only the first letter and a letter after a blank are raised: "the-dark knight" keeps the small
  // d after the hyphen. The limit is 20 characters, and one more is refused rather than cut. Names
  // are compared without case or colour codes.
  const AliasCase cases[] = {
      {"the-dark knight", "The-dark Knight", ""},
      {"sir lancelot 2", "Sir Lancelot 2", ""},
      {"abcdefghijklmnopqrst", "Abcdefghijklmnopqrst", ""},  // exactly 20
      {"abcdefghijklmnopqrstu", "`2Shadow", "Oops! Seems that it was a bit too long!"},
      {"dark_knight", "`2Shadow", "Invalid Name!"},
      {"dark lord", "`2Shadow", "that name is already in use!"},
      {"BOBBY", "`2Shadow", "that name is already in use!"},
      {"shadow", "`2Shadow", "that name is already in use!"},  // own name without its codes
      {"`2Shadow", "`2Shadow", ""},                            // exactly the current alias: silent
      {"dex\x7fl", "Del", ""},  // DEL edits the line like backspace: it never reaches the file
      {"", "`2Shadow", ""},
  };
  for (const AliasCase& c : cases) CheckAlias(c);
}

TEST(UnderGroundAlias, NoColourCodesControlBytesOrLongNamesReachThePlayerFile) {
  // Each of these is refused as a whole; nothing is stripped to make the rest fit. The texts are C
  // strings and cannot hold a zero byte, so the control byte sent in "Nul\x01" is 1.
  const char* hostile[] = {"`4Red Baron", "Red`", "Bell\x07", "Esc\x1b[5mape", "Tab\there",
                           "Nul\x01", "Caf\xe9", "abc~def", "a`%b"};
  for (const char* typed : hostile) CheckAlias({typed, "`2Shadow", "Invalid Name!"});
}

TEST(UnderGroundAlias, NotEnoughGoldOrDeclinedChangesNothing) {
  // One short of 5,000. For the alias the gold is checked before the name is asked, whereas the
  // item names below are priced first and checked after the y.
  TownVisit poor(Town(Me(4999), {}));
  poor.Run(UnderGround, "b\rq");
  EXPECT_TRUE(poor.SentHas("Sorry, you don't enough gold to pay for my services!"));
  EXPECT_FALSE(poor.SentHas("What new alias name would you like?"));
  EXPECT_EQ(poor.Me().Name(), "`2Shadow");

  TownVisit shy(Town(Me(10000), {}));
  shy.Run(UnderGround, "bnew one\rnq");
  EXPECT_TRUE(shy.SentHas("New One, is this ok for 5,000 gold? y/N : "));
  EXPECT_EQ(shy.Me().Name(), "`2Shadow");
  EXPECT_EQ(shy.Me().Gold(), 10000);
}

TEST(UnderGroundAlias, TheRecordIsReadAgainRightBeforeTheNewNameIsWritten) {
  TownVisit v(Town(Me(10000), {}));
  // Another node pays the caller while he answers the question (keys: b, "new one", Enter, y).
  v.BeforeWait(10, [&] {
    // Waits count from 1: b is the first, the seven characters of "new one" are 2 to 8 and Enter
    // is 9. This runs as the door begins its tenth wait, the one for y.
    PlayerRecord p = v.realm.PlayerOnDisk(0);
    p.SetGold(7000);
    p.SetGems(77);
    v.realm.WritePlayers({p});
  });
  v.Run(UnderGround, "bnew one\ryq");
  EXPECT_EQ(v.Me().Name(), "New One");
  // 7,000 - 5,000 = 2,000. Writing back the record read at the start of the visit would leave
  // 5,000 and lose the 77 gems.
  EXPECT_EQ(v.Me().Gold(), 2000);
  EXPECT_EQ(v.Me().Gems(), 77);
}

// --- ReName Your Armour / Weapon ---

struct RenameCase {
  char key;  // 'C' armour, 'D' weapon
  const char* typed;
  std::string stored;
  const char* shown;
};

void CheckRename(const RenameCase& c, int32_t gold = 10000) {
  // The price is 150 for each level, so at level 4 a new name costs 600.
  TownVisit v(Town(Me(gold, 4), {}));
  const PlayerRecord before = v.Me();
  v.Run(UnderGround, std::string(1, c.key) + c.typed + "\r" + "y" + "\r" + "q");
  const PlayerRecord after = v.Me();
  const bool armour = c.key == 'C';
  EXPECT_EQ(armour ? after.ArmourName() : after.WeaponName(), c.stored) << c.typed;
  // The name of the other item must stay as it was, which would show the two keys being mixed up.
  // The item numbers must not move either, as only the text is for sale.
  EXPECT_EQ(armour ? after.WeaponName() : after.ArmourName(), armour ? before.WeaponName() : before.ArmourName());
  EXPECT_EQ(after.ArmourNumber(), before.ArmourNumber());
  EXPECT_EQ(after.WeaponNumber(), before.WeaponNumber());
  const bool changed = c.stored != (armour ? before.ArmourName() : before.WeaponName());
  EXPECT_EQ(after.Gold(), changed ? gold - 4 * 150 : gold) << c.typed;
  if (*c.shown) {
    EXPECT_TRUE(v.SentHas(c.shown)) << c.typed;
  }
}

TEST(UnderGroundRename, ArmourAndWeaponNames) {
  // The rules are tighter than for an alias: at most three words, and neither digits nor hyphens.
  // In "big  plate" the second blank takes the place of the letter to be raised, so the p stays
  // small. The limit is again 20 characters: 10 + 1 + 10 = 21 is too long, 10 + 1 + 9 = 20 is
  // accepted.
  const RenameCase cases[] = {
      {'C', "big shiny plate", "Big Shiny Plate", ""},
      {'C', "big shiny red plate", "Coat", "Hey! No names with more than three words in it!"},
      {'C', "big  plate", "Big  plate", ""},  // a blank right after a word break is stepped over
      {'C', "plate 2", "Coat", "Invalid Name!"},
      {'C', "half-plate", "Coat", "Invalid Name!"},
      {'C', " ", "Coat", "STOP Fooling Around Will Ya!"},
      {'C', "  ", "Coat", "STOP Fooling Around Will Ya!"},
      {'C', "a   b", "Coat", "STOP Fooling Around Will Ya!"},
      {'C', "", "Coat", ""},
      {'C', "abcdefghij klmnopqrst", "Coat", "Hey! Get a life, that name was a bit too long!"},
      {'C', "abcdefghij klmnopqrs", "Abcdefghij Klmnopqrs", ""},
      {'D', "the widow maker", "The Widow Maker", ""},
      {'D', "`4Blood", "Stick", "Invalid Name!"},
      {'D', "Sword\x1b[31m", "Stick", "Invalid Name!"},
      {'D', "Bell\x07", "Stick", "Invalid Name!"},
  };
  for (const RenameCase& c : cases) CheckRename(c);
}

TEST(UnderGroundRename, ShortOfGoldIsToldAfterTheQuestion) {
  // One short of 4 * 150 = 600. The question is still asked, and the refusal comes only after the
  // y.
  TownVisit v(Town(Me(599, 4), {}));
  v.Run(UnderGround, "cnew coat\ry\rq");
  EXPECT_TRUE(v.SentHas("New Coat, is this ok for 600 Gold? y/N :"));
  EXPECT_TRUE(v.SentHas("Sorry, you don't have that much gold!"));
  EXPECT_EQ(v.Me().ArmourName(), "Coat");
  EXPECT_EQ(v.Me().Gold(), 599);
}

TEST(UnderGroundRename, AnItemNotOwnedCanStillBeNamed) {
  PlayerRecord me = Me(10000, 1);
  // Number 0 means that no weapon is held. The new name is stored and 150 gold charged at level 1,
  // but the number stays 0, so naming does not hand out an item.
  me.SetWeaponNumber(0);
  me.SetWeaponName("Fists");
  TownVisit v(Town(me, {}));
  v.Run(UnderGround, "dghost blade\ryq");
  EXPECT_EQ(v.Me().WeaponName(), "Ghost Blade");
  EXPECT_EQ(v.Me().WeaponNumber(), 0);
  EXPECT_EQ(v.Me().Gold(), 10000 - 150);
}

}  // namespace
