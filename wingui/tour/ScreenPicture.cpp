/*
 * Captures the smallest screen rectangle that covers the given visible windows. It copies the
 * screen into a memory bitmap, reads it back as 24-bit bottom-up rows and writes a BMP file made
 * of a file header, an info header and those rows.
 */
#include "wingui/tour/ScreenPicture.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

// Releases the screen's device context on every return path.
struct ScreenDc {
    HDC dc = GetDC(nullptr);
    ~ScreenDc() { ReleaseDC(nullptr, dc); }
};

bool WriteBmp(const std::wstring& path, int width, int height, const std::vector<std::uint8_t>& rows)
{
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;  // bottom-up rows, as GetDIBits gives them
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // The padded row bytes; the stride rounding is done by the caller.
    info.biSizeImage = static_cast<DWORD>(rows.size());
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    // The pixels start right after both headers: 14 + 40 = 54 bytes.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + info.biSizeImage;
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rows.size()));
    // False when the file could not be opened or any of the three writes failed.
    return static_cast<bool>(out);
}

} // namespace

bool SaveScreenPicture(const std::vector<HWND>& windows, const std::wstring& path)
{
    // The area starts empty; UnionRect with an empty rectangle yields the other one.
    RECT area{};
    for (HWND window : windows) {
        RECT rect{};
        if (window && IsWindowVisible(window) && GetWindowRect(window, &rect))
            UnionRect(&area, &area, &rect);
    }
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // No visible window, or only zero-sized ones, means there is nothing to save.
    if (width <= 0 || height <= 0)
        return false;

    ScreenDc screen;
    HDC memory = CreateCompatibleDC(screen.dc);
    HBITMAP bitmap = CreateCompatibleBitmap(screen.dc, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    const bool copied = BitBlt(memory, 0, 0, width, height, screen.dc, area.left, area.top, SRCCOPY) != 0;
    // The bitmap is deselected first because GetDIBits requires that it is not selected into a
    // device context.
    SelectObject(memory, previous);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // Each BMP row is padded to a multiple of 4 bytes; for example, width 101 gives 303 bytes,
    // rounded up to 304.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height));
    // GetDIBits returns how many lines it copied; anything short of the full height counts as
    // failure.
    const bool read = copied && GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), rows.data(), &info, DIB_RGB_COLORS) == height;
    DeleteObject(bitmap);
    DeleteDC(memory);
    return read && WriteBmp(path, width, height, rows);
}
