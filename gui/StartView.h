#pragma once

#include "app/StartViewTiming.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

// The start view: the product line's picture centred on the button-shadow colour, switching
// to the upgrade form as CStartViewTiming says.
class CTessarinView : public QWidget, public CStartViewTiming {
    Q_OBJECT
public:
    CTessarinView(int productLine, std::function<void()> switchView, QWidget* parent = nullptr);

    // Starts the timer (the view's initial update).
    void OnInitialUpdate();
    QRect PictureRect() const { return m_pictureRect; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTimer();

    QPixmap m_picture;
    QRect m_pictureRect;
    std::function<void()> m_switchView;
};
