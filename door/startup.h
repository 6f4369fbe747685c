// Door start-up: command line, door configuration file, drop file, the caller's link, the
// local console and the status line. Ends the program with a message on any problem.
#pragma once

void DoorStartup(int argc, char** argv);
