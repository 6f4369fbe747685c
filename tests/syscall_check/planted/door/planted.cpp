// A door file that calls the system itself: the check must refuse it.
#include <unistd.h>

int LeftBehind(int fd) { return ::close(fd); }
