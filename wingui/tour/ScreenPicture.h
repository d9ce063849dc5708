#pragma once
#include <windows.h>

#include <string>
#include <vector>

// The screen as it shows `windows` (the smallest rectangle holding them all, frames included),
// saved as a 24-bit BMP file at `path`. False when nothing could be saved.
bool SaveScreenPicture(const std::vector<HWND>& windows, const std::wstring& path);
