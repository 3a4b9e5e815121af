#pragma once
// The family's progress meter: a bar flooded from the left up to its value
// (0 to 100 per cent), with an optional caption over it. It raises Click and
// DblClick as the original control did: the second click of a double click
// is the DblClick, not a second Click.

#include <QString>
#include <QWidget>

namespace zol {

class ZOLProgressMeter : public QWidget {
    Q_OBJECT
public:
    explicit ZOLProgressMeter(QWidget* parent = nullptr);

    // The per cent shown. Values outside 0..100 are kept as given and drawn
    // as the nearest end.
    int Value() const { return m_value; }
    void SetValue(int percent);

    // Drawn over the bar; when empty, the value is shown as "NN%".
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);

    // A Windows colour value: red in the lowest byte, then green, then blue.
    long FloodColor() const { return m_floodColor; }
    void SetFloodColor(long color);

    QString ToolTipText() const { return toolTip(); }
    void SetToolTipText(const QString& text) { setToolTip(text); }

signals:
    void Click();
    void DblClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_value = 0;
    QString m_caption;
    long m_floodColor = 16711680;  // blue
    bool m_pressed = false;
    bool m_inDoubleClick = false;
};

}  // namespace zol
