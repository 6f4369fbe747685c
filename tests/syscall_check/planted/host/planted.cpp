// A host file that starts a child past the table: the check must refuse it.
#include <unistd.h>

int StartBehind() { return fork(); }
