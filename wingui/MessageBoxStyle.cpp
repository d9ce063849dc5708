/*
 * Maps a workflow style to message box flags, keeping only its icon and either OK/Cancel or OK
 * alone, then shows the box and folds every answer into IDOK or IDCANCEL.
 */
#include "wingui/MessageBoxStyle.h"

#include "platform/WinText.h"

UINT MessageBoxFlags(unsigned style)
{
    const UINT buttons = (style & MB_TYPEMASK) == MB_OKCANCEL ? MB_OKCANCEL : MB_OK;
    return buttons | (style & MB_ICONMASK);
}

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, unsigned style)
{
    const UINT flags = MessageBoxFlags(style);
    const int answer = MessageBoxW(owner, WideText(text).c_str(), WideText(caption).c_str(), flags);
    if ((flags & MB_TYPEMASK) == MB_OK)
        return IDOK;
    return answer == IDOK ? IDOK : IDCANCEL;
}
