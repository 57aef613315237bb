// The picture on screen as a PNG file.
#pragma once
#include <string>

// False with a reason when no picture can be written.
bool writeScreenshot(const std::string& path, std::string& reason);
