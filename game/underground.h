// The UnderGround's pieces shared between its two source files: the menu loop and name
// services live in underground.cpp, the trades, the robberies and the alley in
// underground_trades.cpp.
#pragma once
// First step of every pass: the alley robbery, at most once per run.
void AlleyRobberyCheck();

void SellYourFairy();        // E
void BuyAFairy();            // F
void SellAChild();           // G
void DepositYourArmour();    // H
void WithdrawYourArmour();   // I
void DepositYourWeapon();    // J
void WithdrawYourWeapon();   // K
void RobTheUnderGround();    // R
