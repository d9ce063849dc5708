/*
 * Paints the product line's picture centred on the button-shadow colour. A timer started by
 * OnInitialUpdate asks TakeSwitch on each tick; when it answers yes, a wait cursor is shown for
 * WaitMilliseconds and then the switchView callback runs.
 */
#include "gui/StartView.h"

#include "files/ProductLine.h"
#include "gui/Artwork.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>

CTessarinView::CTessarinView(int productLine, std::function<void()> switchView, QWidget* parent)
    : QWidget(parent), m_switchView(std::move(switchView))
{
    setObjectName("StartView");
    // A product line outside the table uses the unmatched row, so the index is always in range.
    const int row = productLine >= 0 && productLine < kProductLineCount ? productLine : kUnmatchedProductLine;
    const ProductLineRow& line = ProductLineTable[row];
    m_picture = Artwork::ProductPicture(line.bitmap, line.bitmapWidth, line.bitmapHeight);
    // paintEvent fills the whole rectangle itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CTessarinView::OnInitialUpdate()
{
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CTessarinView::OnTimer);
    timer->start(TickMilliseconds());
}

void CTessarinView::OnTimer()
{
    if (!TakeSwitch())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The cursor is restored before the switch, so it never outlasts the view.
    QTimer::singleShot(WaitMilliseconds(), this, [this] {
        QApplication::restoreOverrideCursor();
        if (m_switchView)
            m_switchView();
    });
}

void CTessarinView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Artwork::ButtonShadowColour());
    // A view 600 wide with a picture 200 wide gives x = 200.
    const int x = width() / 2 - m_picture.width() / 2;
    const int y = height() / 2 - m_picture.height() / 2;
    p.drawPixmap(x, y, m_picture);
    // PictureRect reports where the last paint put the picture.
    m_pictureRect = QRect(x, y, m_picture.width(), m_picture.height());
}
