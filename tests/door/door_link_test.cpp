// How dmdoor is linked, read from the program itself. Plain static, its exit is fast only
// with the linker's sorted table of the unwind tables (PT_GNU_EH_FRAME) and without the start
// files' registration of them, which makes the run's first exception sort them all; nothing
// but a benchmark would feel either going. Static-pie and a shared door (the sanitizers) have
// the table from the linker by default.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/proc_view.h"

#ifndef DM_DOOR_LINK_KIND
#define DM_DOOR_LINK_KIND ""
#endif

namespace {

using procview::BinaryDir;

struct ElfFacts {
  bool Read = false;
  uint16_t Type = 0;  // ET_EXEC or ET_DYN
  bool Interpreter = false, Dynamic = false, EhFrameTable = false;
};

template <typename Ehdr, typename Phdr>
ElfFacts FactsOf(const std::string& bytes) {
  ElfFacts f;
  if (bytes.size() < sizeof(Ehdr)) return f;
  Ehdr h;
  std::memcpy(&h, bytes.data(), sizeof h);
  f.Type = h.e_type;
  for (size_t i = 0; i < h.e_phnum; ++i) {
    const size_t at = h.e_phoff + i * h.e_phentsize;
    if (at + sizeof(Phdr) > bytes.size()) return f;
    Phdr p;
    std::memcpy(&p, bytes.data() + at, sizeof p);
    f.Interpreter |= p.p_type == PT_INTERP;
    f.Dynamic |= p.p_type == PT_DYNAMIC;
    // 32-bit ARM unwinds through its own index table, which the linker always sorts.
    f.EhFrameTable |= p.p_type == PT_GNU_EH_FRAME || (h.e_machine == EM_ARM && p.p_type == PT_ARM_EXIDX);
  }
  f.Read = true;
  return f;
}

ElfFacts ReadElf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < EI_NIDENT || bytes.compare(0, SELFMAG, ELFMAG) != 0) return {};
  // This machine's own byte order: the door is built for the machine the tests run on.
  if (bytes[EI_CLASS] == ELFCLASS64) return FactsOf<Elf64_Ehdr, Elf64_Phdr>(bytes);
  if (bytes[EI_CLASS] == ELFCLASS32) return FactsOf<Elf32_Ehdr, Elf32_Phdr>(bytes);
  return {};
}

// A program's standard output, or "" when it could not be run.
std::string OutputOf(const std::string& program) {
  int out[2];
  if (pipe(out) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

TEST(DoorLink, TheDoorIsLinkedForAFastExit) {
  if (BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
  const std::string kind = DM_DOOR_LINK_KIND;
  ASSERT_FALSE(kind.empty()) << "the build does not say how dmdoor is linked";
  const ElfFacts door = ReadElf(BinaryDir() + "/dmdoor");
  ASSERT_TRUE(door.Read) << "dmdoor is no ELF program this test can read";
  EXPECT_TRUE(door.EhFrameTable) << "no sorted table of the unwind tables (--eh-frame-hdr)";
  if (kind == "shared") {
    EXPECT_TRUE(door.Interpreter);
    return;
  }
  EXPECT_FALSE(door.Interpreter) << "a " << kind << " door has no program interpreter";
  if (kind == "static-pie") {
    EXPECT_EQ(door.Type, ET_DYN);
    return;
  }
  EXPECT_EQ(door.Type, ET_EXEC) << "plain static: not position-independent";
  EXPECT_FALSE(door.Dynamic);
  // The start files' call goes to the wrapped name, which the door leaves undefined.
  EXPECT_EQ(OutputOf(BinaryDir() + "/dm_link_probe"), "routed\n");
}

}  // namespace
