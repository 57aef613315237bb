// Where libXon finds its disc. A CUE/BIN image is named by the environment variable
// QUORIX_CD_IMAGE or, when that is unset or empty, by a line image=PATH in xon.ini in the game
// folder (the current directory, beside config.ini); a relative PATH is taken from that folder.
// With neither, the disc is the one in the default CD drive.
#pragma once
#include <istream>
#include <string>

namespace xon {

inline constexpr const char* kImageVariable = "QUORIX_CD_IMAGE";
inline constexpr const char* kSettingsFile = "xon.ini";

// The image to play, or empty for the default drive. Read afresh on every call.
std::string discImageSetting();

// The value of the last image= line of an xon.ini text: keys are case-blind, blanks around key
// and value and a pair of double quotes around the value are dropped, lines starting with # or
// ; and [section] lines are ignored.
std::string imageFromSettings(std::istream& text);

}  // namespace xon
