// How the caller of a whole door walks it to the text he waits for: every "<Enter>" met on
// the way is answered with Enter and every "y/N?" with his answer (no, unless he is told
// otherwise), since the door waits at each. One step at a time, so each test and benchmark
// reads its own line in its own way and asks here what to do with what it has read.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace caller_walk {

struct Step {
  int Found = -1;    // the index of the text reached before any prompt, or -1
  std::string Keys;  // the answer to a prompt met first, or "" (nothing to send)
  size_t Mark = 0;   // where the caller has read to after this step
};

// What the caller does with seen from mark on. Found >= 0: the text is reached and the mark
// moves past it; Keys set: send them, the mark moves past the prompt; neither: read more.
inline Step Next(const std::string& seen, size_t mark, const std::vector<std::string>& texts,
                 const std::string& yesNoAnswer = "N") {
  Step s;
  s.Mark = mark;
  size_t best = std::string::npos;
  for (size_t i = 0; i < texts.size(); ++i) {
    const size_t at = seen.find(texts[i], mark);
    if (at != std::string::npos && at < best) best = at, s.Found = static_cast<int>(i);
  }
  const size_t enter = seen.find("<Enter>", mark), yes = seen.find("y/N?", mark);
  if (s.Found >= 0 && best <= enter && best <= yes) {
    s.Mark = best + texts[s.Found].size();
    return s;
  }
  s.Found = -1;
  if (enter != std::string::npos && enter < yes) {
    s.Keys = "\r";
    s.Mark = enter + 7;
  } else if (yes != std::string::npos) {
    s.Keys = yesNoAnswer;
    s.Mark = yes + 4;
  }
  return s;
}

}  // namespace caller_walk
