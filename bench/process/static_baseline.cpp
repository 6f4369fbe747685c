// The baseline of the start-up and memory figures: the smallest static program that answers
// on the line, linked as the door is. It writes one byte, then waits for the line to close,
// so its peak resident memory can be read while it waits.
#include <unistd.h>

int main() {
  char c = 'x';
  if (write(1, &c, 1) != 1) return 1;
  while (read(0, &c, 1) > 0) {
  }
  return 0;
}
