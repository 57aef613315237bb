// The options every program of the game answers alike: --help and --version print to standard
// output and end with 0; any other option is a mistake that prints the usage to standard error and
// ends with 2. Neither starts the program's work nor touches a file.
#pragma once
#include <cstdio>
#include <cstring>

#ifndef QUORIX_VERSION
#define QUORIX_VERSION "unknown"
#endif

namespace cli {

// Answers one argument: -1 when it is none of these (the program goes on), otherwise the exit
// status to end with at once.
inline int answerStandardOption(const char* arg, const char* program, const char* usage) {
  if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (std::strcmp(arg, "--version") == 0) {
    std::printf("%s (Quorix) %s\n", program, QUORIX_VERSION);
    return 0;
  }
  if (arg[0] == '-' && arg[1] != '\0') {
    std::fprintf(stderr, "%s: unknown option '%s'\n", program, arg);
    std::fputs(usage, stderr);
    return 2;
  }
  return -1;
}

// For a program that takes no arguments at all: -1 to go on, otherwise the exit status.
inline int answerCommandLine(int argc, char** argv, const char* program, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    const int answer = answerStandardOption(argv[i], program, usage);
    if (answer >= 0) return answer;
    std::fprintf(stderr, "%s: unexpected argument '%s'\n", program, argv[i]);
    std::fputs(usage, stderr);
    return 2;
  }
  return -1;
}

}  // namespace cli
