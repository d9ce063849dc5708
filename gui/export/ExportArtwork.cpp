// Writes the window's pictures (gui/Artwork.cpp) as the Windows resource files of the native
// window (wingui/art): the product pictures as 256-colour bitmaps, the toolbar strip, and the
// application and Program button icons. Run again whenever the artwork changes:
//   QT_QPA_PLATFORM=offscreen build/gui/tessarin-artwork wingui/art
#include "files/ProductLine.h"
#include "gui/Artwork.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

bool Save(const QImage& image, const QString& folder, const char* name, const char* format)
{
    const QString path = folder + "/" + name;
    if (image.save(path, format))
        return true;
    std::fprintf(stderr, "tessarin-artwork: cannot write %s\n", path.toLocal8Bit().constData());
    return false;
}

// The picture on an opaque background (a bitmap has no transparency).
QImage Opaque(const QPixmap& pixmap, const QColor& background)
{
    QImage image(pixmap.size(), QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    p.drawPixmap(0, 0, pixmap);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tessarin-artwork FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool saved = true;
    for (int id : {int(Artwork::kPortablePicture), int(Artwork::kMobilePicture), int(Artwork::kBenchPicture)}) {
        int width = 0, height = 0;
        for (const ProductLineRow& row : ProductLineTable)
            if (row.bitmap == id) {
                width = row.bitmapWidth;
                height = row.bitmapHeight;
            }
        const QImage picture = Opaque(Artwork::ProductPicture(id, width, height), Artwork::ButtonShadowColour())
                                   .convertToFormat(QImage::Format_Indexed8);
        saved &= Save(picture, folder, QString("picture%1.bmp").arg(id).toLatin1().constData(), "BMP");
    }
    // The toolbar's buttons side by side, 16 x 15 each, on the light grey the window maps to
    // the system's button face.
    QPixmap strip(48, 15);
    strip.fill(QColor(192, 192, 192));
    {
        QPainter p(&strip);
        int x = 0;
        for (auto image : {Artwork::ToolbarImage::CommSetting, Artwork::ToolbarImage::OrxSetting,
                           Artwork::ToolbarImage::About}) {
            p.drawPixmap(x, 0, Artwork::ToolbarPicture(image));
            x += 16;
        }
    }
    saved &= Save(strip.toImage().convertToFormat(QImage::Format_RGB888), folder, "toolbar.bmp", "BMP");
    saved &= Save(Artwork::ProgramIcon(32).toImage(), folder, "program.ico", "ICO");
    saved &= Save(Artwork::ApplicationIcon().pixmap(32, 32).toImage(), folder, "application.ico", "ICO");
    return saved ? 0 : 1;
}
