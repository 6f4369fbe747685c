// The floor of realm entry: a static program that only reads the files it is given, each
// once from the start, in 256 KiB reads, as the door's search reads them.
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  static char buf[256 << 10];
  for (int i = 1; i < argc; ++i) {
    int fd = open(argv[i], O_RDONLY);
    if (fd < 0) return 1;
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
    }
    close(fd);
    if (n < 0) return 1;
  }
  return 0;
}
