// The end-to-end tests' player for a game in the page: reads one state dump per line on standard
// input and answers each with the game-script commands that steer the falling piece to its best
// place and drop it (or only drop it, after "drop" on the line before the dump), then "end".
#include <iostream>
#include <string>

#include "tests/e2e/bot.h"

int main() {
  std::string line;
  bool onlyDrop = false;
  while (std::getline(std::cin, line)) {
    if (line == "drop") {
      onlyDrop = true;
      continue;
    }
    const testsupport::Json state = testsupport::Json::parse(line, nullptr, false);
    if (state.is_discarded() || !state.contains("piece")) {
      std::cout << "end" << std::endl;
      continue;
    }
    std::cout << (onlyDrop ? dropNow() : steerAndDrop(state, choosePlacement(state))) << "end" << std::endl;
    onlyDrop = false;
  }
}
