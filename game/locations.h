// The places of the town, each entered from the main menu and returning to it on Q.
#pragma once

void BankOfMoola();
void CasinoCasablanca();
void GymOfLife();
void GeneralStore();
void UnderGround();
void PersonalStatus();
void WellOfWishes();
