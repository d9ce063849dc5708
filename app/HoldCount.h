#pragma once

// The works that hold a window's commands disabled (the progress window, a running upgrade),
// counted: each releases only its own hold, and a release too many changes nothing.
class CHoldCount {
public:
    void Change(bool hold)
    {
        m_holds += hold ? 1 : -1;
        if (m_holds < 0)
            m_holds = 0;
    }
    bool Held() const { return m_holds > 0; }

private:
    int m_holds = 0;
};
