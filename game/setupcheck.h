// dmdoor --check: the door's own command line with --check added. One line for each thing
// the door would use and whether it can; exit status 0 when the door would run, else 1.
#pragma once

int RunSetupCheck(int argc, char** argv);
