// A fresh directory for one test, removed with everything in it afterwards.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/DmDoorTestXXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string Dir() const { return path_ + "/"; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string p = Dir() + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Dir() + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

// A text file of `count` lines where the listed lines (counted from 1) hold the given text
// and every other line a filler word; `eol` ends each line.
inline std::string NumberedLines(int count, const std::map<int, std::string>& fields, const std::string& eol) {
  std::string s;
  for (int i = 1; i <= count; ++i) {
    auto it = fields.find(i);
    s += (it != fields.end() ? it->second : std::string("filler")) + eol;
  }
  return s;
}
