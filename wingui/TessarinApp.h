#pragma once

#include "wingui/WinApi.h"

#include <memory>
#include <string>

class CMainFrame;
class CTessarinDoc;
class CWinGuiUi;

// The application: the error log's file output off, the product line from the kit's
// configuration file, the UI services, the document and the main frame with its title and
// port pane, and the message loop.
class CTessarinApp {
public:
    explicit CTessarinApp(HINSTANCE instance);
    ~CTessarinApp();
    CTessarinApp(const CTessarinApp&) = delete;
    CTessarinApp& operator=(const CTessarinApp&) = delete;

    // Builds and shows the main window; false when it cannot.
    bool InitInstance(int show = SW_SHOW);
    // The message loop, until the main window has gone or a quit was asked; its exit status.
    int Run();
    // One message through the accelerators and the form's keyboard handling, then dispatched.
    void DispatchOne(MSG& message);
    // Lets a running upgrade end before the windows go.
    void ExitInstance();

    int ProductLine() const { return m_productLine; }
    const std::string& Title() const { return m_title; }
    CMainFrame* MainFrame() const { return m_frame.get(); }
    CTessarinDoc& Document() { return *m_doc; }
    CWinGuiUi& UiServices() { return *m_ui; }

    // The main window of the running application (null when there is none).
    static CTessarinApp* Current();

private:
    HINSTANCE m_instance;
    int m_productLine;
    std::string m_title;
    CWinGuiUi* m_ui = nullptr;
    std::unique_ptr<CTessarinDoc> m_doc;
    std::unique_ptr<CMainFrame> m_frame;
};
