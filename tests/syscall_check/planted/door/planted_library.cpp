// A door file that lists a folder through the standard library, past the table: refused too.
#include <filesystem>

bool Listed(const char* dir) { return std::filesystem::directory_iterator(dir) != std::filesystem::directory_iterator(); }
