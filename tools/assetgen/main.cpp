// assetgen --data DIR --resources DIR --testdata DIR [--only bitmaps|audio]
#include "assetgen.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

int main(int argc, char** argv) {
  std::filesystem::path dataDir = "data", resourceDir = "resources", testDir = "testdata";
  std::string only;
  // Arguments are read in pairs, i at the name and i + 1 at its value; a repeated option replaces
  // the earlier value.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--data"))
      dataDir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--resources"))
      resourceDir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--testdata"))
      testDir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--only"))
      only = argv[i + 1];
    else {
      std::fprintf(stderr, "assetgen: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  try {
    // Folders that already exist are no error. These calls sit inside the try so that a folder
    // that cannot be made is reported like a failed generator, with status 1, while an unknown
    // option gives 2.
    std::filesystem::create_directories(dataDir);
    std::filesystem::create_directories(resourceDir);
    std::filesystem::create_directories(testDir);
    if (only.empty() || only == "bitmaps") assetgen::generateBitmaps(dataDir, resourceDir);
    if (only.empty() || only == "audio") assetgen::generateAudio(dataDir, testDir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "assetgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
