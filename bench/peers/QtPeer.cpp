// Our window as a Qt 6 Widgets program would build it: a QWidget with a QPushButton, two QLabels
// and an image area that paints a premultiplied QImage.

#include "PeerLoops.h"
#include "PeerWindow.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace {

class TImageArea : public QWidget {
public:
    TImageArea(QWidget* parent, const QImage& image) : QWidget(parent), FImage(image) {}

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, FImage);
    }

private:
    // Held by reference: the image must outlive this widget, and a paint shows whatever pixels it
    // holds by then.
    const QImage& FImage;
};

void Place(QWidget& widget, const Peer::TBox& box)
{
    widget.setGeometry(box.X, box.Y, box.W, box.H);
}

void SetPixelSize(QWidget& widget, int pixels)
{
    // Only the size changes; family and weight stay as the toolkit chose them.
    QFont font = widget.font();
    font.setPixelSize(pixels);
    widget.setFont(font);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    // Declared before its children, so that they are destroyed first and leave it; a parent still
    // holding them would delete objects that live on the stack.
    QWidget window;
    window.setWindowTitle(Peer::TITLE);
    window.setFixedSize(Peer::CLIENT_WIDTH, Peer::CLIENT_HEIGHT);
    window.move(0, 0);

    QImage bmp(Peer::BMP_WIDTH, Peer::BMP_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels. Zero words are fully transparent, so the window's
    // background shows through until the first run.
    bmp.fill(0);
    TImageArea image(&window, bmp);
    Place(image, Peer::IMAGE);

    QPushButton button("btnStart", &window);
    Place(button, Peer::BUTTON);
    SetPixelSize(button, Peer::BUTTON_FONT_PX);

    QLabel label1("Label1", &window);
    QLabel label2("Label2", &window);
    for (auto [label, box] : {std::pair{&label1, Peer::LABEL1}, std::pair{&label2, Peer::LABEL2}}) {
        Place(*label, box);
        SetPixelSize(*label, Peer::LABEL_FONT_PX);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
    }

    // Both fills run inside the click handler, which holds up the event loop: the new texts and
    // pixels are painted only after it returns.
    QObject::connect(&button, &QPushButton::clicked, [&] {
        const timespec c1 = Peer::Now();
        Peer::QImageStores(bmp);
        label1.setText(QString::fromStdString(Peer::ResultLine(c1)));
        const timespec c2 = Peer::Now();
        Peer::QImageSetPixels(bmp);
        label2.setText(QString::fromStdString(Peer::ResultLine(c2)));
        // The widget cannot notice that the pixels behind its reference changed, so the repaint is
        // asked for.
        image.update();
    });

    window.show();
    return app.exec();
}
