// What the drawing tests share: the display set up once on the headless backend, small
// pictures made in memory or written as BMP files, and reading pixels back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/common/display_hooks.h"
#include "platform/common/surface.h"
#include "platform/display.h"
#include "render/assets.h"
#include "tests/support/temp_folder.h"

namespace rendertest {

using Pixel = std::uint16_t;
using PixelAt = std::function<platform::ColorRef(int x, int y)>;

constexpr Pixel rgb565(int r, int g, int b) {
  return platform::rgbTo565(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

// The solid colour the fixture background (resursSurface) paints everywhere.
constexpr Pixel backgroundPixel = rgb565(16, 24, 72);

// Sets the display up the way start-up does (once per process) and makes the game's window.
void setUpDisplay();

// An off-screen surface painted by the function, optionally keyed with a COLORREF key.
DisplaySurface* makeSurface(int width, int height, const PixelAt& colour, int keyColour = -1);
DisplaySurface* solidSurface(int width, int height, platform::ColorRef colour);

// A 24-bit bottom-up BMP file.
void writeBmp(const std::filesystem::path& path, int width, int height, const PixelAt& colour);

// Raw pixels of the back buffer and of what the screen shows now.
Pixel backPixel(int x, int y);
Pixel shownPixel(int x, int y);
// Pixels of exactly that value in the rectangle of the back buffer.
int countBackPixels(platform::Rect rect, Pixel value);

// Releases every asset surface and sets them null.
void releaseAssets();

// A temporary folder made the current directory for the test's life, with a data/ folder.
class TempGameFolder : public testsupport::CurrentGameFolder {
 public:
  TempGameFolder() : CurrentGameFolder("render") {}
};

// Writes a file for every row of the asset table at the size its layout asks for, each a
// solid colour of its own (row i: assetColour(i, variant)); keyed rows get their key colour
// at (1, 1).
void writeAllAssetFiles(const std::filesystem::path& data, int variant = 0);
platform::ColorRef assetColour(int row, int variant = 0);

// Puts every program-wide record back to its start values and the back buffer to the
// background, with fixture pictures for the background and the blocks.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace rendertest
