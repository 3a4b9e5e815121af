#pragma once
// The status bar of a window: a row of panels along its bottom edge, each
// showing a text, the time or the date, with an optional picture. Panels
// are addressed by position, counted from 1; a position outside the bar
// raises 35600 "Index out of bounds".
//
// Widths are in twips (the unit of every window here). A panel's width
// follows its AutoSize: none keeps Width, spring shares the room the other
// panels leave (never below MinWidth), contents fits the text and picture
// (never below MinWidth). Width reads back what the panel has now, so
// turning AutoSize off keeps the panel as wide as it was.
//
// The bar keeps its time and date panels current with a one-second timer on
// zol::TheClock(), in the system's short time and date formats.

#include <QFrame>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace zol {

enum PanelStyleConstants : int { sbrText = 0, sbrTime = 5, sbrDate = 6 };
enum PanelAlignmentConstants : int { sbrLeft = 0, sbrCenter = 1, sbrRight = 2 };
enum PanelAutoSizeConstants : int { sbrNoAutoSize = 0, sbrSpring = 1, sbrContents = 2 };
enum PanelBevelConstants : int { sbrNoBevel = 0, sbrInset = 1, sbrRaised = 2 };

class StatusBar;

class Panel : public QFrame {
    Q_OBJECT
public:
    // A new panel's width and minimum width: one inch.
    static constexpr int DefaultWidth = 1440;

    // The panel's position in its bar, from 1.
    int Index() const;

    QString Text() const { return m_text; }
    void SetText(const QString& text);
    // A free value the bar never shows.
    QVariant Tag() const { return m_tag; }
    void SetTag(const QVariant& tag) { m_tag = tag; }
    QString ToolTipText() const { return toolTip(); }
    void SetToolTipText(const QString& text) { setToolTip(text); }

    PanelStyleConstants Style() const { return m_style; }
    void SetStyle(PanelStyleConstants style);
    PanelAlignmentConstants Alignment() const { return m_alignment; }
    void SetAlignment(PanelAlignmentConstants alignment);
    PanelAutoSizeConstants AutoSize() const { return m_autoSize; }
    void SetAutoSize(PanelAutoSizeConstants autoSize);
    PanelBevelConstants Bevel() const { return m_bevel; }
    void SetBevel(PanelBevelConstants bevel);

    // Twips. A width below the minimum lowers the minimum; a minimum above
    // the width raises the width. Negative values raise 380.
    int Width() const;
    void SetWidth(int twips);
    int MinWidth() const { return m_minWidth; }
    void SetMinWidth(int twips);

    // Shown at the panel's left, before the text; a null pixmap shows none.
    QPixmap Picture() const { return m_picture; }
    void SetPicture(const QPixmap& picture);

    // What the panel shows: the time or date for those styles, else Text.
    QString DisplayText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class StatusBar;
    friend class Panels;
    explicit Panel(StatusBar* bar);
    // Pixels the contents take: text, picture, frame and margins.
    int contentsPixels() const;
    bool refreshClock();  // true when the shown time or date changed

    StatusBar* m_bar;
    QString m_text;
    QVariant m_tag;
    QString m_clockText;
    QPixmap m_picture;
    PanelStyleConstants m_style = sbrText;
    PanelAlignmentConstants m_alignment = sbrLeft;
    PanelAutoSizeConstants m_autoSize = sbrNoAutoSize;
    PanelBevelConstants m_bevel = sbrInset;
    int m_width = DefaultWidth;
    int m_minWidth = DefaultWidth;
};

// The bar's panel collection.
class Panels {
public:
    int Count() const { return m_list.size(); }
    // 1 to Count; else 35600.
    Panel& Item(int index) const;
    Panel& operator()(int index) const { return Item(index); }
    // Inserts a panel at index (1 to Count + 1; 0 appends; else 35600).
    Panel& Add(int index = 0, const QString& text = {}, PanelStyleConstants style = sbrText);
    void Remove(int index);
    void Clear();

private:
    friend class StatusBar;
    friend class Panel;
    explicit Panels(StatusBar* bar) : m_bar(bar) {}
    StatusBar* m_bar;
    QList<Panel*> m_list;
};

class StatusBar : public QWidget {
    Q_OBJECT
public:
    // A new bar has one panel, as the control has when it is placed.
    explicit StatusBar(QWidget* parent = nullptr, int panelCount = 1);

    zol::Panels& Panels() { return m_panels; }
    const zol::Panels& Panels() const { return m_panels; }

    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool on) { setEnabled(on); }
    // Twips.
    int Height() const;
    void SetHeight(int twips);
    bool FontBold() const { return font().bold(); }
    void SetFontBold(bool on);
    QString Tag() const { return m_tag; }
    void SetTag(const QString& tag) { m_tag = tag; }

    // Pixel widths of the panels in order, as they are laid out at the
    // bar's present width.
    QList<int> panelPixels() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class Panel;
    friend class zol::Panels;
    void relayout();
    void clockStyleChanged();
    void tick();

    zol::Panels m_panels;
    QString m_tag;
    QTimer m_clock;
};

}  // namespace zol
