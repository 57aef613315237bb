// The start-up check: converts the full-screen pictures from JPEG when one of their BMP files
// is missing, and requires the web-entrance program that start-up runs next.
#pragma once

#include <span>

// A full-screen picture the game ships as JPEG and reads as BMP.
struct ConvertedPicture {
  const char* bitmap;
  const char* jpeg;
};
// The pictures the check converts, in its order.
std::span<const ConvertedPicture> convertedPictures();

// False after it has reported a failure through the start-up report.
bool runStartupCheck();
