// Linked as dmdoor is. The door's link sends the start files' registration of the unwind
// tables to a name nothing defines, so it is skipped; this program defines that name and says
// whether the start files called it. Prints "routed" when they did, "registered" when the
// real registration must have run instead.
#include <cstdio>

namespace {
bool routed = false;
}

extern "C" void __wrap___register_frame_info(const void*, void*) { routed = true; }
extern "C" void* __wrap___deregister_frame_info(const void*) { return nullptr; }

int main() {
  std::puts(routed ? "routed" : "registered");
  return 0;
}
