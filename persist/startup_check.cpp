// The three full-screen pictures ship as JPEG; the game reads BMP. When any BMP is missing,
// the converter runs for all three, in order, through the command interpreter, each waited
// for; whether it worked shows only when the pictures are loaded. The web-entrance program
// must be there, or the game does not start.
#include "persist/startup_check.h"

#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/window.h"
#include "records/report.h"

namespace {

constexpr ConvertedPicture pictures[] = {
    {"data\\titlenew.bmp", "data\\titlenew.jpg"},
    {"data\\resurs.bmp", "data\\resurs.jpg"},
    {"data\\thank.bmp", "data\\thank.jpg"},
};

constexpr const char* converter = "data\\conv.exe";
constexpr const char* webEntrance = "data\\PalvexWebEntrance.exe";

bool anyPictureMissing() {
  for (const ConvertedPicture& picture : pictures)
    if (!platform::canOpenForReading(picture.bitmap)) return true;
  return false;
}

}  // namespace

std::span<const ConvertedPicture> convertedPictures() { return pictures; }

bool runStartupCheck() {
  if (anyPictureMissing()) {
    for (const ConvertedPicture& picture : pictures)
      platform::runCommand(platform::hostProgramPath(converter) + " -bmp " + platform::hostPath(picture.jpeg) + " " +
                           platform::hostPath(picture.bitmap));
    platform::setFocus();
  }
  if (!platform::canOpenForReading(platform::hostProgramPath(webEntrance))) {
    showFailureBox("Error reading file !");
    return false;
  }
  return true;
}
