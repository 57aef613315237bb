// The web files the service serves: only plain names found in the folder (and music/).
#include "scores/web_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace {

// Fills a temporary folder, loads it into WebFiles and looks files up by name, where a null result
// means the name is not served. The files are written before load, which also prepares the gzipped
// copy where that is smaller. A second test loads a folder that does not exist.
TEST(WebFiles, ServesOnlyTheFolderFilesByTheirPlainNames) {
  testsupport::TempFolder folder("web-files");
  const std::filesystem::path& root = folder.path();
  std::filesystem::create_directories(root / "music");
  std::filesystem::create_directories(root / "deeper");
  std::ofstream(root / "watch.html") << "<!DOCTYPE html>" << std::string(4000, ' ');
  std::ofstream(root / "music" / "music3.ogg") << "OggS";
  std::ofstream(root / "deeper" / "secret.txt") << "no";
  std::ofstream(root / ".hidden") << "no";
  scores::WebFiles files;
  std::string error;
  ASSERT_TRUE(files.load(root.string(), error)) << error;

  const scores::http::StaticFile* page = files.find("watch.html");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->contentType, "text/html; charset=utf-8");
  EXPECT_NE(page->gzipped, nullptr);  // 4000 spaces shrink
  ASSERT_NE(files.find("music/music3.ogg"), nullptr);
  EXPECT_EQ(files.find("music/music3.ogg")->gzipped, nullptr);  // four bytes do not
  // The first two files exist on disk and are still left out. music/../watch.html would reach a
  // served file if it were resolved as a path.
  for (const char* name : {"deeper/secret.txt", ".hidden", "../watch.html", "music/../watch.html", "missing.js"})
    EXPECT_EQ(files.find(name), nullptr) << name;
}

TEST(WebFiles, NoFolderServesNothing) {
  scores::WebFiles files;
  std::string error;
  // A missing folder is no error: load succeeds with nothing to serve.
  EXPECT_TRUE(files.load("/nonexistent/quorix-web", error));
  EXPECT_TRUE(files.empty());
}

}  // namespace
