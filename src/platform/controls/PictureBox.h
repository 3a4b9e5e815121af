#pragma once
// The standard picture-box control, as far as the program draws into one:
// a back colour that fills the box, a font, text output at a pixel position
// and a persistent image (what is drawn stays and can be read back as a
// picture). Resizing keeps what was drawn and fills new room with the back
// colour. Sizes are in twips.

#include <QPixmap>
#include <QWidget>

namespace zol {

// A Windows colour value (red in the lowest byte, then green, then blue) as
// a Qt colour, and back.
QColor WindowsColor(long value);
long WindowsColorValue(const QColor& color);

class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(const QString& name, QWidget* parent = nullptr);

    QString Name() const { return objectName(); }

    long BackColor() const { return m_backColor; }
    // Fills the whole box with the colour; what was drawn is gone.
    void SetBackColor(long color);

    int Width() const;
    int Height() const;
    void SetWidth(int twips);
    void SetHeight(int twips);

    // Draws the text with its top left corner at (x, y) pixels in the box's
    // font (the platform's TextOut).
    void TextOut(int x, int y, const QString& text);

    // The persistent image.
    QPixmap Image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void resizeImage();

    QPixmap m_image;
    long m_backColor = 0x8000000F;  // the system's button face, as the control starts
};

}  // namespace zol
