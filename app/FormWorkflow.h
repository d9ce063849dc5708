#pragma once

#include <memory>
#include <string>

class CShownMessages;
class CTessarinDoc;

// What a window asks of the toolkit-free upgrade form: its start (which reads the kit) and
// the Program press, and the texts the start produced. Both windows (the Qt one and the
// native Windows one) drive the form through this.
class CFormWorkflow {
public:
    // `shown`: the messages the window's UI services record (the journal of presses takes each
    // press's from there); null when they record none. Both must outlive the workflow.
    CFormWorkflow(CTessarinDoc& doc, const CShownMessages* shown);
    ~CFormWorkflow();

    void OnInitialUpdate();
    // One press; may run on a worker thread while the window's thread answers its questions.
    void OnProgram();
    std::string TitleText() const;
    std::string DescriptionText() const;

    // The window stays while a press is under way (`pressUnderWay`: its worker runs) or while
    // it holds itself disabled for one (`windowHeld`: the progress window is up): closing it
    // would leave the radio half written.
    static bool MayCloseWindow(bool pressUnderWay, bool windowHeld) { return !pressUnderWay && !windowHeld; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
