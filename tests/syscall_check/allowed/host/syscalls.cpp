// The table itself makes the calls: the check must let it.
#include <unistd.h>

int Close(int fd) { return ::close(fd); }
pid_t Fork() { return fork(); }
