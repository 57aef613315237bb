// Key codes the game speaks: virtual keys for window messages, device key codes for the
// polled keyboard state. Values follow the conventional PC assignments.
#pragma once
#include <cstdint>

namespace vk {
constexpr uint32_t Back = 0x08;
constexpr uint32_t Return = 0x0D;
constexpr uint32_t Escape = 0x1B;
constexpr uint32_t Space = 0x20;
constexpr uint32_t Left = 0x25;
constexpr uint32_t Up = 0x26;
constexpr uint32_t Right = 0x27;
constexpr uint32_t Down = 0x28;
constexpr uint32_t Digit0 = 0x30;   // '0'..'9' are 0x30..0x39
constexpr uint32_t LetterA = 0x41;  // 'A'..'Z' are 0x41..0x5A
constexpr uint32_t Numpad0 = 0x60;  // keypad 0..9 are 0x60..0x69
constexpr uint32_t F5 = 0x74;
constexpr uint32_t F6 = 0x75;
constexpr uint32_t F12 = 0x7B;
constexpr uint32_t OemComma = 0xBC;
constexpr uint32_t OemMinus = 0xBD;
constexpr uint32_t OemPeriod = 0xBE;
}  // namespace vk

// Scan-code style indices into the 256-byte polled keyboard state; bit 7 set means down.
namespace scan {
constexpr int Escape = 0x01;
constexpr int Digit1 = 0x02;  // 1..9, 0 are 0x02..0x0B
constexpr int Minus = 0x0C;
constexpr int Back = 0x0E;
constexpr int Return = 0x1C;
constexpr int Comma = 0x33;
constexpr int Period = 0x34;
constexpr int Space = 0x39;
constexpr int F5 = 0x3F;
constexpr int F6 = 0x40;
constexpr int F12 = 0x58;
constexpr int Up = 0xC8;
constexpr int Left = 0xCB;
constexpr int Right = 0xCD;
constexpr int Down = 0xD0;
}  // namespace scan
