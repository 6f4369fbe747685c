// A serial device of the host standing in for the PC's UART: raw 8N1 with RTS/CTS, the modem
// lines read by us (CLOCAL) so a dropped carrier shows as DCD low rather than a signal, and
// HUPCL cleared so DTR stays raised when the device is closed and the modem keeps the call.
#pragma once
#include <termios.h>

#include <cstdint>
#include <string>

namespace host {

// Opens path non-blocking and programs it; -1 on failure with the reason in *error.
int OpenSerialDevice(const std::string& path, int32_t bps, std::string* error);
// Programs an open tty: raw 8N1, CRTSCTS, CLOCAL, no HUPCL; bps 0 keeps the current speed.
bool ConfigureSerial(int fd, int32_t bps);
// The speed the device is set to for a requested rate: the UART divisor rule
// (115200 div bps) rounded to a rate the host supports. 0 for 0.
int32_t SerialRateFor(int32_t bps);
// DCD. A device without modem lines (a pseudo-terminal) reports carrier; its far end going
// away shows as end of input instead.
bool SerialCarrier(int fd);
// Closes without lowering DTR (HUPCL is off).
void CloseSerialDevice(int fd);

}  // namespace host
