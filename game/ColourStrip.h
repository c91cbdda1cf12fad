#pragma once
// The balls' colour cycle: 252 colours ($00BBGGRR) read once from the first
// pixel row of "gra.spb" or "gra.bmp" in the data folder.
#include <array>
#include <cstdint>
#include <string>

inline constexpr int kColourStripLength = 252;
using TColourStrip = std::array<int32_t, kColourStripLength>;

// Fills the strip from "gra.spb" if it exists, else "gra.bmp". An image that
// is missing, cannot be read as a Windows bitmap or is narrower than the strip
// gives a strip of random colours below 16000000 instead.
void LoadColourStripFrom(const std::string& DataDir, TColourStrip& Strip);
