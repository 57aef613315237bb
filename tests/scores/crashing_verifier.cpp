// Verifiers that misbehave, to show the server survives each: crash, hang, babble, lie.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const std::string how = std::strrchr(argv[0], '-') ? std::strrchr(argv[0], '-') + 1 : "";
  (void)argc;
  char buf[4096];
  while (read(0, buf, sizeof buf) > 0) {
  }
  if (how == "crash") std::raise(SIGSEGV);
  if (how == "hang")
    for (;;) pause();
  if (how == "spin")
    for (;;) __asm__ volatile("");
  if (how == "babble")
    for (;;) std::fwrite(buf, 1, sizeof buf, stdout);
  if (how == "garbage") std::puts("{\"ok\": true, \"games\": \"not a list\"}");
  return 0;
}
