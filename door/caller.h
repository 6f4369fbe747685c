// What start-up learnt about the caller and the line.
#pragma once
#include <cstdint>
#include <string>

struct CallerInfoRecord {
  std::string UserName;
  int16_t SecurityLevel = 0;
  int32_t ConnectSpeed = 0;  // 0 = local caller
  int16_t TimeLimit = 60;    // minutes from the door's start
  int16_t NodeNumber = 1;
  int16_t ComPort = 0;       // 1..4; anything else = no port
};
extern CallerInfoRecord CallerInfo;
