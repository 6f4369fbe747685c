/*
 * Plays scripted visits to UnderGround and compares the outcome with the text sent, the records on
 * disk and the global Realm. A test builds a TownVisit over one player and one account, adjusts
 * Realm or schedules another node's change, then calls Run with the keys and, for robberies, the
 * queued draws. Realm is shared state and the TownVisit constructor writes to it, so adjustments
 * come after construction. Several tests call Run twice on one visit: the second run starts from
 * the records the first left on disk, while the transcript keeps growing. Key strings must match
 * the prompts exactly, pauses included, or the final q goes astray.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "door/caller.h"
#include "game/config.h"
#include "game/files.h"
#include "game/locations.h"
#include "game/text.h"
#include "tests/game/town_visit.h"

namespace {

// Robbery tests compare the day stored in the account with this number, so it has to agree with
// the date the door sees in the test realm.
constexpr int32_t kToday = DayNumber({2026, 12, 22});

// A player able to use each trade here: five kids, worn armour, a weapon in hand, and gold for one
// fairy by default. The expected results below are worked out from these values, for example 3000
// experience makes a failed robbery cost 150, so changing a default shifts results in many tests.
PlayerRecord Trader(int16_t level = 4, int32_t gold = 100000) {
  PlayerRecord p = MakePlayer("`3Fence", "FENCE MAN");
  p.SetLevel(level);
  p.SetGold(gold);
  p.SetDefense(70);
  p.SetStrength(500);
  p.SetArmourNumber(7);
  p.SetArmourName("Plate Mail");
  p.SetWeaponNumber(15);
  p.SetWeaponName("Dragon Slayer");
  p.SetKids(5);
  p.SetGems(9);
  p.SetHorse(1);
  p.SetExperience(3000);
  return p;
}

// Sets only the copy in memory and writes no file. The index counts lines from 1, so entry 4 is
// the fourth line of the info file. Tests concerned with the file itself use WriteInfoFile
// followed by ReadInfoFile.
void WithInfoFile(const std::string& fairyLine) {
  Realm.InfoFilePresent = true;
  Realm.InfoLines[4] = fairyLine;
}

// --- Fairies ---

TEST(UnderGroundFairy, SellingAtLevelFourPaysThirtyThousand) {
  // The keys are e to sell, y to agree, Enter for the pause after the trade and q to leave.
  // Starting from 1000 gold, the 30,000 paid makes 31000.
  TownVisit v(OnePlayer(Trader(4, 1000)));
  WithInfoFile("FAIRY YES");
  v.Run(UnderGround, "ey\rq");
  EXPECT_TRUE(v.SentHas("30,000"));
  EXPECT_TRUE(v.SentHas("Thank you for the fairy!"));
  EXPECT_EQ(v.Me().Gold(), 31000);
  EXPECT_EQ(Realm.InfoLines[4], "FAIRY NO");
}

TEST(UnderGroundFairy, BuyingAtLevelFourCostsSixtyThousand) {
  // The gold equals the price exactly, so this is the edge at which a purchase still goes through:
  // 60000 - 60000 = 0. At the same level a fairy sells for half of what it costs.
  TownVisit v(OnePlayer(Trader(4, 60000)));
  WithInfoFile("FAIRY NO");
  v.Run(UnderGround, "fy\rq");
  EXPECT_TRUE(v.SentHas("SOLD! Thank you!"));
  EXPECT_EQ(v.Me().Gold(), 0);
  EXPECT_EQ(Realm.InfoLines[4], "FAIRY YES");
}

// The info file is written with the trade, so a caller who hangs up right after it keeps the
// gold and the fairy's change together, and cannot sell the same fairy again on the next call.
TEST(UnderGroundFairy, ATradeReachesTheInfoFileAtOnce) {
  struct Case {
    const char* what;
    const char* line4;
    int32_t gold;
    const char* keys;
    const char* after;
    int32_t goldAfter;
  };
  const Case cases[] = {
      {"sold", "FAIRY YES", 1000, "ey", "FAIRY NO", 31000},
      {"bought", "FAIRY NO", 60000, "fy", "FAIRY YES", 0},
  };
  // A fresh realm for each case, so the second trade starts with its own gold and its own info
  // file.
  for (const Case& c : cases) {
    TownVisit v(OnePlayer(Trader(4, c.gold)));
    // The node number selects the file: node 1 uses info.1 in the host directory.
    CallerInfo.NodeNumber = 1;
    v.realm.WriteInfoFile(1, {"1", "2", "3", c.line4, "30", "6", "Fence", "Man"});
    ReadInfoFile();
    EXPECT_EQ(v.Run(UnderGround, c.keys), VisitEnd::HungUp) << c.what;  // at the <Enter> after the trade
    EXPECT_EQ(v.Me().Gold(), c.goldAfter) << c.what;
    // The whole file is compared, not just the fairy line, so a trade that dropped or reordered
    // the other seven lines would fail here.
    EXPECT_EQ(v.realm.FileLines(v.realm.HostDir() + "info.1"),
              (std::vector<std::string>{"1", "2", "3", c.after, "30", "6", "Fence", "Man"}))
        << c.what;
    // The next call: the same trade is refused and the gold stays.
    ReadInfoFile();
    // Reading the file again replaces the lines in memory, so the refusal rests on what the first
    // run saved to disk. There is no q in the script, so this visit also ends by hanging up, and
    // its result is not looked at.
    v.Run(UnderGround, std::string(c.keys) + "\r");
    EXPECT_EQ(v.Me().Gold(), c.goldAfter) << c.what;
  }
}

// No trade when the info file cannot take it: neither the gold nor the fairy changes.
TEST(UnderGroundFairy, NoTradeWhenTheInfoFileCannotBeWritten) {
  for (const char* keys : {"ey\r", "fy\r"}) {
    // Gold for exactly one purchase, so a refusal to sell a fairy cannot come from a lack of
    // money.
    TownVisit v(OnePlayer(Trader(4, 60000)));
    CallerInfo.NodeNumber = 1;
    const bool selling = keys[0] == 'e';
    v.realm.WriteInfoFile(1, {"1", "2", "3", selling ? "FAIRY YES" : "FAIRY NO"});
    ReadInfoFile();
    const std::string path = v.realm.HostDir() + "info.1";
    // The rename frees the name for the link, since symlink fails when the path already exists.
    // The lines were read before this, so the trade starts from a valid fairy line and only the
    // write is stopped.
    ASSERT_EQ(std::rename(path.c_str(), (path + ".old").c_str()), 0);
    ASSERT_EQ(symlink((path + ".old").c_str(), path.c_str()), 0);  // a write never follows it
    v.Run(UnderGround, std::string(keys) + "q");
    EXPECT_TRUE(v.SentHas(selling ? "Sorry, I am not buying any fairies at this time today."
                                  : "Sorry, I am not selling any fairies at this time today."))
        << keys;
    EXPECT_EQ(v.Me().Gold(), 60000) << keys;
    EXPECT_EQ(Realm.InfoLines[4], selling ? "FAIRY YES" : "FAIRY NO") << keys;
  }
}

TEST(UnderGroundFairy, Refusals) {
  struct Case {
    const char* what;
    bool infoFile;
    const char* line4;
    int32_t gold;
    const char* keys;
    const char* shown;
  };
  // The rows without an info file carry a fairy line that would otherwise allow the trade, which
  // shows that presence of the file is required as well. 59999 is one gold short of the price.
  // Enter alone declines the purchase, because the question defaults to no.
  const Case cases[] = {
      {"sell, no info file", false, "FAIRY YES", 1000, "e\r", "Sorry, I am not buying any fairies at this time today."},
      {"sell, no fairy", true, "FAIRY NO", 1000, "e\r",
       "Hey, what are you trying to pull here, you do not have a fairy to sell me!"},
      {"sell, declined", true, "FAIRY YES", 1000, "en", "gold for your fairy! y/N :"},
      {"buy, no info file", false, "FAIRY NO", 100000, "f\r", "Sorry, I am not selling any fairies at this time today."},
      {"buy, has one", true, "FAIRY YES", 100000, "f\r", "Sorry, you already have a fairy in your pocket."},
      {"buy, short of gold", true, "FAIRY NO", 59999, "fy\r", "Sorry, you don't have that much gold!"},
      {"buy, declined", true, "", 100000, "f\r", " gold! y/N :"},
  };
  for (const Case& c : cases) {
    TownVisit v(OnePlayer(Trader(4, c.gold)));
    Realm.InfoFilePresent = c.infoFile;
    Realm.InfoLines[4] = c.line4;
    // Returned proves that the closing q reached the menu. If a refusal paused once more than the
    // keys allow for, the q would be used up there and the visit would end as HungUp.
    EXPECT_EQ(v.Run(UnderGround, std::string(c.keys) + "q"), VisitEnd::Returned) << c.what;
    EXPECT_TRUE(v.SentHas(c.shown)) << c.what;
    EXPECT_EQ(v.Me().Gold(), c.gold) << c.what;
    EXPECT_EQ(Realm.InfoLines[4], c.line4) << c.what;
  }
}

// --- Children ---

TEST(UnderGroundChildren, SellingAndItsRefusals) {
  struct Case {
    const char* typed;
    int16_t kidsAfter;
    int32_t goldAfter;
    const char* shown;
  };
  // At level four each child brings 10,000, so three give 30,000 on top of the 1000 held. Too many
  // and negative amounts get a message and need an Enter afterwards, whereas zero and unreadable
  // input go back without a word and without a pause.
  const Case cases[] = {
      {"3\ry", 2, 1000 + 30000, "I will give you 30,000 for those kids? y/N "},
      {"5\ry", 0, 1000 + 50000, ""},
      {"3\rn", 5, 1000, "for those kids? y/N "},
      {"6\r\r", 5, 1000, "Sorry, you don't have that many kids!"},
      {"-1\r\r", 5, 1000, "Invalid Amount!"},
      {"0\r", 5, 1000, ""},
      {"two\r", 5, 1000, ""},
      {"3 \r", 5, 1000, ""},                     // a trailing blank is not a number
      {"99999999999\r", 5, 1000, ""},            // beyond 32 bits: nothing
      {"$3\ry", 2, 1000 + 30000, ""},            // hexadecimal is a number too
  };
  for (const Case& c : cases) {
    TownVisit v(OnePlayer(Trader(4, 1000)));
    v.Run(UnderGround, std::string("g") + c.typed + "q");
    EXPECT_EQ(v.Me().Kids(), c.kidsAfter) << c.typed;
    EXPECT_EQ(v.Me().Gold(), c.goldAfter) << c.typed;
    // Rows that name no text are judged by the kids and gold alone.
    if (*c.shown) {
      EXPECT_TRUE(v.SentHas(c.shown)) << c.typed;
    }
  }
  // Without children the refusal comes before the amount is asked for, so the single Enter only
  // ends the pause.
  PlayerRecord childless = Trader();
  childless.SetKids(0);
  TownVisit v(OnePlayer(childless));
  v.Run(UnderGround, "g\rq");
  EXPECT_TRUE(v.SentHas("Sorry, you have no kids to sell!"));
  EXPECT_FALSE(v.SentHas("How many kids would you like to sell?"));
}

// The same player sells kids or renames on another node while this node's caller answers the
// y/N: the sale is made on the record as it is now, so kids are never sold twice, and the
// other node's gold is kept.
TEST(UnderGroundChildren, ASaleWorksOnTheRecordAsItIsWhenItIsMade) {
  // In the first row the other node has already sold all five, 1000 + 50000 = 51000, and this sale
  // must add nothing. In the second row the sale must build on the 7000 now on disk and give
  // 57000; working from the record read earlier would give 51000 and lose the other node's gold.
  struct Case {
    const char* Name;
    int16_t KidsMeanwhile;
    int32_t GoldMeanwhile;
    int16_t KidsAfter;
    int32_t GoldAfter;
    bool Refused;
  } cases[] = {
      {"the other node sold them first", 0, 51000, 0, 51000, true},
      {"the other node earned gold meanwhile", 5, 7000, 0, 7000 + 50000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TownVisit v(OnePlayer(Trader(4, 1000)));
    v.BeforeWait(3, [&] {  // before the y
      // The change starts from the record on disk, so only kids and gold differ from what this
      // node read before.
      PlayerRecord p = v.realm.PlayerOnDisk(0);
      p.SetKids(c.KidsMeanwhile);
      p.SetGold(c.GoldMeanwhile);
      v.realm.WritePlayers({p});
    });
    v.Run(UnderGround, "g5\ry\rq");
    EXPECT_EQ(v.Me().Kids(), c.KidsAfter);
    EXPECT_EQ(v.Me().Gold(), c.GoldAfter);
    EXPECT_EQ(v.SentHas("Sorry, you don't have that many kids!"), c.Refused);
  }
}

// --- Armour and weapon kept in the add-on's record ---

TEST(UnderGroundItemBank, ArmourSevenGoesInWithFiftyDefenseAndComesBack) {
  // Armour 7 is worth 50 points of defense, which leave with it: 70 - 50 = 20. The player then
  // holds number 0 and the name Nothing!, while number and name move to the account.
  TownVisit v(OnePlayer(Trader()));
  EXPECT_EQ(v.Run(UnderGround, "hy\rq"), VisitEnd::Returned);
  PlayerRecord p = v.Me();
  DuskmoorRecord d = v.MyAccount();
  EXPECT_EQ(p.Defense(), 20);
  EXPECT_EQ(p.ArmourNumber(), 0);
  EXPECT_EQ(p.ArmourName(), "Nothing!");
  EXPECT_EQ(d.BankedArmourNumber(), 7);
  EXPECT_EQ(d.BankedArmourName(), "Plate Mail");
  EXPECT_TRUE(v.SentHas("Done!"));

  // The withdrawal is a separate run, so it works from the stored records. It has to give back the
  // same 50 points and empty the bank slot, or repeating the two moves would raise or drain the
  // player's defense.
  EXPECT_EQ(v.Run(UnderGround, "iy\rq"), VisitEnd::Returned);
  p = v.Me();
  d = v.MyAccount();
  EXPECT_EQ(p.Defense(), 70);
  EXPECT_EQ(p.ArmourNumber(), 7);
  EXPECT_EQ(p.ArmourName(), "Plate Mail");
  EXPECT_EQ(d.BankedArmourNumber(), 0);
  EXPECT_EQ(d.BankedArmourName(), "");
}

// Weapon 15 carries 1800 points of strength, more than the player's 500, so strength drops to
// -1300 while it is banked. Stopping at 0 would break the round trip: the withdrawal would then
// yield 1800 instead of 500.
TEST(UnderGroundItemBank, WeaponMovesWithItsStrength) {
  TownVisit v(OnePlayer(Trader()));
  v.Run(UnderGround, "jy\rq");
  EXPECT_EQ(v.Me().Strength(), 500 - 1800);  // no lower bound
  EXPECT_EQ(v.Me().WeaponName(), "Fists");
  EXPECT_EQ(v.Me().WeaponNumber(), 0);
  EXPECT_EQ(v.MyAccount().BankedWeaponNumber(), 15);
  EXPECT_EQ(v.MyAccount().BankedWeaponName(), "Dragon Slayer");
  v.Run(UnderGround, "ky\rq");
  EXPECT_EQ(v.Me().Strength(), 500);
  EXPECT_EQ(v.Me().WeaponName(), "Dragon Slayer");
  EXPECT_EQ(v.Me().WeaponNumber(), 15);
}

// Number 16 has no points assigned, so defense stays at 70 in both directions, yet the item itself
// is still stored and returned under its number.
TEST(UnderGroundItemBank, ItemsOutsideTheTableMoveWithoutPoints) {
  PlayerRecord p = Trader();
  p.SetArmourNumber(16);
  TownVisit v(OnePlayer(p));
  v.Run(UnderGround, "hy\rq");
  EXPECT_EQ(v.Me().Defense(), 70);
  EXPECT_EQ(v.MyAccount().BankedArmourNumber(), 16);
  v.Run(UnderGround, "iy\rq");
  EXPECT_EQ(v.Me().Defense(), 70);
  EXPECT_EQ(v.Me().ArmourNumber(), 16);
}

TEST(UnderGroundItemBank, Refusals) {
  // The stage function edits both records before they are laid out on disk, starting from a Trader
  // with armour 7 and weapon 15 and nothing banked.
  struct Case {
    const char* what;
    void (*stage)(PlayerRecord&, DuskmoorRecord&);
    const char* keys;
    const char* shown;
    bool questionAsked;
  };
  // The rows also fix the order of the checks. A full bank slot is only reported after the player
  // says y, but a missing item is reported before the question. The player in the nothing banked
  // row wears armour too, and hears about the bank, so that check comes first. A weapon number of
  // -1 counts as no weapon, just like 0.
  const Case cases[] = {
      {"deposit, no armour", [](PlayerRecord& p, DuskmoorRecord&) { p.SetArmourNumber(0); }, "h\r",
       "Sorry, you don't have any armour to deposit!", false},
      {"deposit, slot full", [](PlayerRecord&, DuskmoorRecord& d) { d.SetBankedArmourNumber(2); }, "hy\r",
       "Sorry, you already have armour in the bank!", true},
      {"deposit, Enter is no", [](PlayerRecord&, DuskmoorRecord&) {}, "h\r\r", "No!", true},
      {"deposit, any key but Y is no", [](PlayerRecord&, DuskmoorRecord&) {}, "hx\r", "No!", true},
      {"withdraw, nothing banked", [](PlayerRecord&, DuskmoorRecord&) {}, "i\r", "Sorry, you have no armour in the bank!",
       false},
      {"withdraw, wearing one",
       [](PlayerRecord&, DuskmoorRecord& d) {
         d.SetBankedArmourNumber(3);
         d.SetBankedArmourName("Old");
       },
       "i\r", "Sorry, you are already wearing armour!", false},
      {"weapon deposit, none", [](PlayerRecord& p, DuskmoorRecord&) { p.SetWeaponNumber(-1); }, "j\r",
       "Sorry, you don't have a weapon to deposit!", false},
      {"weapon withdraw, holding one", [](PlayerRecord&, DuskmoorRecord& d) { d.SetBankedWeaponNumber(1); }, "k\r",
       "Sorry, you already have a weapon!", false},
  };
  for (const Case& c : cases) {
    PlayerRecord p = Trader();
    RealmLayout l = OnePlayer(p);
    c.stage(l.Players[0], l.Accounts[0]);
    TownVisit v(std::move(l));
    const PlayerRecord before = v.Me();
    const DuskmoorRecord accountBefore = v.MyAccount();
    EXPECT_EQ(v.Run(UnderGround, std::string(c.keys) + "q"), VisitEnd::Returned) << c.what;
    EXPECT_TRUE(v.SentHas(c.shown)) << c.what;
    EXPECT_EQ(v.SentHas("y/N? :"), c.questionAsked) << c.what;
    // Comparing the raw bytes catches a change to any field, not only to those of the item.
    EXPECT_EQ(v.Me().Bytes, before.Bytes) << c.what;
    EXPECT_EQ(v.MyAccount().Bytes, accountBefore.Bytes) << c.what;
  }
}

TEST(UnderGroundItemBank, AWithdrawalClearsTheScreenOnceBeforeItsHeading) {
  RealmLayout l = OnePlayer(Trader());
  l.Players[0].SetArmourNumber(0);
  l.Accounts[0].SetBankedArmourNumber(3);
  l.Accounts[0].SetBankedArmourName("Old Coat");
  TownVisit v(std::move(l));
  v.Run(UnderGround, "in");  // stops at the pause after "No!"
  const std::string& sent = v.Sent();
  const size_t key = sent.find("What Do You Want KID? :I");
  const size_t heading = sent.find("Withdrawl Armour:");
  // Both positions must exist before the slice is taken, as substr with npos would throw or cut
  // the wrong piece.
  ASSERT_NE(key, std::string::npos);
  ASSERT_NE(heading, std::string::npos);
  // The slice begins at the echoed menu key, so the clear that drew the menu before it is not
  // counted.
  const std::string between = sent.substr(key, heading - key);
  size_t clears = 0;
  for (size_t at = between.find("\x1b[2J"); at != std::string::npos; at = between.find("\x1b[2J", at + 1)) ++clears;
  EXPECT_EQ(clears, 1u);
  // The heading starts in column 32: substr skips 31 characters counted from 0, while Attribute
  // counts columns from 1.
  EXPECT_EQ(v.screen.Row(1).substr(31), "Withdrawl Armour:");
  EXPECT_EQ(v.screen.Row(2).substr(31), "-=-=-=-=-=-=-=-=-");
  EXPECT_EQ(v.screen.Attribute(32, 1), 13);
  EXPECT_EQ(v.screen.Attribute(32, 2), 5);
  // Only the armour number was zeroed in the set-up. The name on the player's record is still
  // Plate Mail, and that name is what this row shows.
  EXPECT_EQ(v.screen.Row(6).substr(18), "You are wearing a Plate Mail for armour.");
}

TEST(UnderGroundItemBank, AMoveThatCannotReachPlayerDatLeavesTheItemWhereItWas) {
  // With PLAYER.DAT gone the move ends the run when it reads the player again, before either
  // record is written: the item is neither banked twice nor lost from the account.
  TownVisit deposit(OnePlayer(Trader()));
  // The first wait is for the menu key and the second for the answer, so the file vanishes after
  // the question was put and before the y is read.
  deposit.BeforeWait(2, [&] { std::remove((deposit.realm.HostDir() + "PLAYER.DAT").c_str()); });
  deposit.Run(UnderGround, "hy\rq");
  EXPECT_EQ(deposit.realm.AccountOnDisk(0).BankedArmourNumber(), 0);

  // The second visit takes over Door.Guard when it is built, so the first one must be finished and
  // checked by now.
  RealmLayout l = OnePlayer(Trader());
  l.Players[0].SetArmourNumber(0);
  l.Accounts[0].SetBankedArmourNumber(7);
  l.Accounts[0].SetBankedArmourName("Plate Mail");
  TownVisit withdraw(std::move(l));
  withdraw.BeforeWait(2, [&] {
    // Keep a copy so the test can still read the record afterwards.
    std::rename((withdraw.realm.HostDir() + "PLAYER.DAT").c_str(), (withdraw.realm.HostDir() + "KEPT.DAT").c_str());
  });
  withdraw.Run(UnderGround, "iy\rq");
  EXPECT_EQ(withdraw.realm.AccountOnDisk(0).BankedArmourNumber(), 7);
  EXPECT_EQ(withdraw.realm.AccountOnDisk(0).BankedArmourName(), "Plate Mail");
}

// The same player on another node moves the armour while this node's caller answers the
// question: this node's move works on the records as they are now, so the armour is neither
// lost nor doubled.
TEST(UnderGroundItemBank, AMoveWorksOnTheRecordsAsTheyAreWhenItIsMade) {
  // Both rows start in a state that lets the question appear; the refusal can only come from
  // looking at the records again after the y. By then the bank slot is what each message reports:
  // empty for the withdrawal, full for the deposit.
  struct Case {
    const char* Name;
    bool Banked;  // where the armour starts: in the bank, else worn
    const char* Keys;
    const char* Refusal;
  } cases[] = {
      {"withdrawn on the other node first", true, "iy\r", "Sorry, you have no armour in the bank!"},
      {"deposited on the other node first", false, "hy\r", "Sorry, you already have armour in the bank!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RealmLayout l = OnePlayer(Trader());
    if (c.Banked) {
      l.Players[0].SetArmourNumber(0);
      l.Players[0].SetArmourName("");
      l.Accounts[0].SetBankedArmourNumber(7);
      l.Accounts[0].SetBankedArmourName("Plate Mail");
    }
    TownVisit v(std::move(l));
    v.BeforeWait(2, [&] {  // the other node's move, done before this node's answer
      // Both records are taken from disk and written back together, as a complete move by the
      // other node. Defense is left alone, since the checks below look only at where the item is.
      PlayerRecord p = v.realm.PlayerOnDisk(0);
      DuskmoorRecord d = v.realm.AccountOnDisk(0);
      p.SetArmourNumber(c.Banked ? 7 : 0);
      p.SetArmourName(c.Banked ? "Plate Mail" : "");
      d.SetBankedArmourNumber(c.Banked ? 0 : 7);
      d.SetBankedArmourName(c.Banked ? "" : "Plate Mail");
      v.realm.WritePlayers({p});
      v.realm.WriteAccounts({d});
    });
    v.Run(UnderGround, std::string(c.Keys) + "q");
    EXPECT_TRUE(v.SentHas(c.Refusal));
    // Once, where the other node put it.
    EXPECT_EQ(v.Me().ArmourNumber(), c.Banked ? 7 : 0);
    EXPECT_EQ(v.MyAccount().BankedArmourNumber(), c.Banked ? 0 : 7);
  }
}

// --- Rob The UnderGround ---

TEST(UnderGroundRobbery, SuccessAtLevelThreeWithADrawOfZeroGives97500) {
  // The first draw decides the attempt, 0 being success and 1 failure, and the second sets the
  // size of the gain. Here 3000 + 97500 = 100500 experience.
  TownVisit v(OnePlayer(Trader(3)));
  EXPECT_EQ(v.Run(UnderGround, "ry\rq", {0, 0}), VisitEnd::Returned);
  EXPECT_TRUE(v.SentHas("97,500"));
  EXPECT_EQ(v.Me().Experience(), 3000 + 97500);
  EXPECT_EQ(v.MyAccount().RobbedUnderGroundDay(), kToday);
  // One robbery adds two news lines, the report and the separator, which is why the failure tests
  // expect a size of 2.
  EXPECT_EQ(v.realm.NewsLines(), (std::vector<std::string>{"  `0`3Fence `2has `4ROBBED `2the Underground in Duskmoor!",
                                                           NewsSeparator}));
}

TEST(UnderGroundRobbery, FailureCostsATwentiethOfTheExperience) {
  // A failure takes a single draw, as there is no gain to work out. The loss is 3000 / 20 = 150,
  // leaving 2850.
  TownVisit v(OnePlayer(Trader(3)));
  v.Run(UnderGround, "ry\rq", {1});
  EXPECT_TRUE(v.SentHas("150 experience points to be exact!"));
  EXPECT_EQ(v.Me().Experience(), 2850);
  EXPECT_EQ(v.MyAccount().RobbedUnderGroundDay(), kToday);
  EXPECT_EQ(v.realm.NewsLines().size(), 2u);
}

TEST(UnderGroundRobbery, FailureWithNoExperienceLeavesTheDayOpen) {
  PlayerRecord p = Trader();
  p.SetExperience(0);
  TownVisit v(OnePlayer(p));
  // Straight back to the UnderGround screen: no <Enter> to press.
  EXPECT_EQ(v.Run(UnderGround, "ryq", {1}), VisitEnd::Returned);
  // The value -1 means no attempt is on record. With nothing to lose, the failure stores no day
  // and writes no news.
  EXPECT_EQ(v.MyAccount().RobbedUnderGroundDay(), -1);
  EXPECT_TRUE(v.realm.NewsLines().empty());
  // ...so it may be tried again.
  v.Run(UnderGround, "ry\rq", {0, 100});
  // The second attempt succeeds on the draw of 0, and the draw of 100 is worth 400 experience to
  // this level four player.
  EXPECT_EQ(v.Me().Experience(), 400);
}

TEST(UnderGroundRobbery, FailureWithNegativeExperienceShowsTheLossButKeepsIt) {
  // A twentieth of -40 is -2, and subtracting it would raise experience to -38, so the value has
  // to stay put. Unlike experience of exactly 0, this attempt counts: the day is stored and the
  // news is written.
  PlayerRecord p = Trader();
  p.SetExperience(-40);
  TownVisit v(OnePlayer(p));
  v.Run(UnderGround, "ry\rq", {1});
  EXPECT_TRUE(v.SentHas("-2 experience points to be exact!"));
  EXPECT_EQ(v.Me().Experience(), -40);
  EXPECT_EQ(v.MyAccount().RobbedUnderGroundDay(), kToday);
  EXPECT_EQ(v.realm.NewsLines().size(), 2u);
}

TEST(UnderGroundRobbery, OnceADayAndDecliningRecordsNothing) {
  RealmLayout l = OnePlayer(Trader());
  l.Accounts[0].SetRobbedUnderGroundDay(kToday);
  TownVisit done(std::move(l));
  done.Run(UnderGround, "r\rq", {0, 0});
  EXPECT_TRUE(done.SentHas("Sorry, you have already tried to rob the underground today!"));
  EXPECT_EQ(done.Me().Experience(), 3000);
  // Both draws are still queued, so the day is checked before chance comes into play.
  EXPECT_EQ(done.DrawsLeft(), 2u);

  // Declining returns to the menu without a pause, hence no Enter between n and q.
  TownVisit shy(OnePlayer(Trader()));
  shy.Run(UnderGround, "rnq", {0, 0});
  EXPECT_EQ(shy.MyAccount().RobbedUnderGroundDay(), -1);
  EXPECT_EQ(shy.Me().Experience(), 3000);
  EXPECT_TRUE(shy.realm.NewsLines().empty());
}

// --- The alley robbery on the way in ---

struct AlleyCase {
  // One encounter with the robber: the keys that answer him, the draws the fight takes, a change
  // to the player beforehand and a check of the record read back from disk.
  const char* what;
  std::string answer;
  std::vector<uint32_t> draws;  // after the 1-in-15 draw that brings the robber
  void (*stage)(PlayerRecord&);
  void (*check)(const PlayerRecord&);
};

TEST(UnderGroundAlley, TheThreeOutcomes) {
  // Giving in costs the gold but spares gems and horse. In a fight a draw of 0 is a miss, which
  // takes gold, horse and gems, or 100 experience when there are no gems; a draw of 1 kills him,
  // and the next draw is the experience gained. Enter counts as a refusal and so leads to the
  // fight, while another key such as x walks past at no cost and without a pause.
  const AlleyCase cases[] = {
      {"gives in", "y\r", {}, [](PlayerRecord&) {},
       [](const PlayerRecord& p) {
         EXPECT_EQ(p.Gold(), 0);
         EXPECT_EQ(p.Gems(), 9);
         EXPECT_EQ(p.Horse(), 1);
       }},
      {"fights and misses", "n\r", {0}, [](PlayerRecord&) {},
       [](const PlayerRecord& p) {
         EXPECT_EQ(p.Gold(), 0);
         EXPECT_EQ(p.Horse(), 0);
         EXPECT_EQ(p.Gems(), 0);
         EXPECT_EQ(p.Experience(), 3000);  // lost the gems instead
       }},
      {"misses without gems", "\r\r", {0},
       [](PlayerRecord& p) {
         p.SetGems(0);
         p.SetGold(0);
         p.SetHorse(0);
       },
       [](const PlayerRecord& p) { EXPECT_EQ(p.Experience(), 2900); }},
      {"fights and kills", "N\r", {1, 64999}, [](PlayerRecord&) {},
       [](const PlayerRecord& p) {
         EXPECT_EQ(p.Gold(), 100000);
         EXPECT_EQ(p.Experience(), 3000 + 64999);
       }},
      // Gold is never below 0 where the town changes it, but a record may come so from the
      // host game or an older version: handing over the pouch does not pay off a debt.
      {"gives in with a debt", "y\r", {}, [](PlayerRecord& p) { p.SetGold(-18500); },
       [](const PlayerRecord& p) {
         EXPECT_EQ(p.Gold(), -18500);
         EXPECT_EQ(p.Gems(), 9);
       }},
      {"misses with a debt", "n\r", {0}, [](PlayerRecord& p) { p.SetGold(-18500); },
       [](const PlayerRecord& p) {
         EXPECT_EQ(p.Gold(), -18500);
         EXPECT_EQ(p.Gems(), 0);
       }},
      {"walks past", "x", {}, [](PlayerRecord&) {},
       [](const PlayerRecord& p) {
         EXPECT_EQ(p.Gold(), 100000);
         EXPECT_EQ(p.Experience(), 3000);
       }},
  };
  for (const AlleyCase& c : cases) {
    SCOPED_TRACE(c.what);
    RealmLayout l = OnePlayer(Trader());
    c.stage(l.Players[0]);
    TownVisit v(std::move(l));
    // This has to follow the construction of the visit, whose constructor switches the robbery
    // off.
    Realm.AlleyRobberyDone = false;
    std::vector<uint32_t> draws{0};
    draws.insert(draws.end(), c.draws.begin(), c.draws.end());
    EXPECT_EQ(v.Run(UnderGround, c.answer + "q", draws), VisitEnd::Returned);
    EXPECT_TRUE(v.SentHas("-* ROBBERY *-"));
    EXPECT_TRUE(v.SentHas("Do you give him all your gold y/N? :"));
    EXPECT_TRUE(Realm.AlleyRobberyDone);
    // An empty queue shows that each outcome uses exactly the draws listed: none for giving in or
    // walking past, one for a miss, two for a kill.
    EXPECT_EQ(v.DrawsLeft(), 0u);
    c.check(v.Me());
  }
}

TEST(UnderGroundAlley, AtMostOncePerRunOnAnyPass) {
  TownVisit v(OnePlayer(Trader()));
  Realm.AlleyRobberyDone = false;
  // Two quiet passes, then the robber; after him no pass draws again.
  v.Run(UnderGround, "zzy\rzzq", {3, 14, 0, 7, 7});
  // The draws 3 and 14 let the first two passes go by, and 0 brings the robber on the third, where
  // y hands over the gold. The two later passes leave both 7s in the queue.
  EXPECT_EQ(v.DrawsLeft(), 2u);
  EXPECT_EQ(v.Me().Gold(), 0);
  // Entering the place again must not draw either, because AlleyRobberyDone outlasts a single call
  // of UnderGround.
  v.Run(UnderGround, "q");
  EXPECT_EQ(v.DrawsLeft(), 2u);
}

}  // namespace
