/*
 * Implements the status bar control, built from panels the bar lays out in a row from left to
 * right. Panels owns the ordered list of Panel frames; a panel calls back into the bar to lay out
 * again whenever its width inputs change. StatusBar::panelPixels computes each panel's width and
 * relayout applies them. A one-second timer runs while any panel shows the time or date; each tick
 * refreshes the clock text and lays out again when a contents-sized panel changed. Indexes are
 * 1-based, and bad ones raise through vb::Raise.
 */
#include "platform/controls/StatusBar.h"

#include <QEvent>
#include <QLocale>
#include <algorithm>
#include <QPainter>
#include <QStyle>

#include "runtime/AppError.h"
#include "platform/os/EntryGuard.h"
#include "platform/controls/Forms.h"
#include "platform/os/Seams.h"

namespace zol {

namespace {

constexpr long ErrIndexOutOfBounds = 35600;
constexpr int PanelGap = 2;     // pixels between two panels
constexpr int TextMargin = 3;   // pixels between the frame and what the panel shows

// Valid indexes are 1..last; with last 0, every index fails.
void checkIndex(int index, int last)
{
    if (index < 1 || index > last)
        vb::Raise(ErrIndexOutOfBounds, QStringLiteral("StatusBar"));
}

}  // namespace

// ---- Panel ---------------------------------------------------------------------

Panel::Panel(StatusBar* bar) : QFrame(bar), m_bar(bar)
{
    SetBevel(sbrInset);
}

int Panel::Index() const
{
    // Position in the bar's list plus one; a panel already removed gives 0, because indexOf
    // returns −1.
    return m_bar->m_panels.m_list.indexOf(const_cast<Panel*>(this)) + 1;
}

void Panel::SetText(const QString& text)
{
    // The same text causes neither a relayout nor a repaint.
    if (text == m_text)
        return;
    m_text = text;
    // The text is still stored, so a panel switched back to sbrText shows it.
    if (m_style != sbrText)
        return;  // the time or date stays on show
    if (m_autoSize == sbrContents)
        m_bar->relayout();
    update();
}

void Panel::SetStyle(PanelStyleConstants style)
{
    m_style = style;
    // Clearing the cached text makes refreshClock format afresh for the new style;
    // clockStyleChanged then starts or stops the bar's timer.
    m_clockText.clear();
    refreshClock();
    m_bar->clockStyleChanged();
    m_bar->relayout();
    update();
}

void Panel::SetAlignment(PanelAlignmentConstants alignment)
{
    m_alignment = alignment;
    update();
}

void Panel::SetAutoSize(PanelAutoSizeConstants autoSize)
{
    // The panel keeps the width it has when its sizing changes.
    m_width = Width();
    m_minWidth = qMin(m_minWidth, m_width);
    m_autoSize = autoSize;
    m_bar->relayout();
}

void Panel::SetBevel(PanelBevelConstants bevel)
{
    m_bevel = bevel;
    switch (bevel) {
    case sbrNoBevel: setFrameStyle(QFrame::NoFrame); break;
    case sbrInset: setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
    case sbrRaised: setFrameStyle(QFrame::Panel | QFrame::Raised); break;
    }
    if (m_autoSize == sbrContents)
        m_bar->relayout();
}

int Panel::Width() const
{
    // For contents and spring sizing, the width is the laid-out pixel width in twips; a panel not
    // in the list falls back to m_width.
    if (m_autoSize == sbrNoAutoSize)
        return m_width;
    const int i = Index();
    const QList<int> px = m_bar->panelPixels();
    return i >= 1 && i <= px.size() ? PixelsToTwips(px[i - 1]) : m_width;
}

void Panel::SetWidth(int twips)
{
    // Zero is allowed; only a negative width raises.
    if (twips < 0)
        vb::Raise(vb::ErrInvalidPropertyValue);
    m_width = twips;
    // Width and minimum stay consistent: this lowers the minimum to the width, and SetMinWidth
    // raises the width to the minimum.
    m_minWidth = qMin(m_minWidth, twips);
    m_bar->relayout();
}

void Panel::SetMinWidth(int twips)
{
    if (twips < 0)
        vb::Raise(vb::ErrInvalidPropertyValue);
    m_minWidth = twips;
    m_width = qMax(m_width, twips);
    m_bar->relayout();
}

void Panel::SetPicture(const QPixmap& picture)
{
    m_picture = picture;
    if (m_autoSize == sbrContents)
        m_bar->relayout();
    update();
}

QString Panel::DisplayText() const
{
    return m_style == sbrText ? m_text : m_clockText;
}

bool Panel::refreshClock()
{
    // True only when the shown string changes, so a short time format without seconds repaints
    // once a minute rather than every tick.
    if (m_style == sbrText)
        return false;
    const QDateTime now = TheClock().Now();
    const QLocale locale = QLocale::system();
    const QString shown = m_style == sbrTime ? locale.toString(now.time(), QLocale::ShortFormat)
                                             : locale.toString(now.date(), QLocale::ShortFormat);
    if (shown == m_clockText)
        return false;
    m_clockText = shown;
    return true;
}

int Panel::contentsPixels() const
{
    const QString text = DisplayText();
    // Frame and margin on both sides, the picture's logical width plus a margin when text follows,
    // then the text's advance. With a 2-pixel frame, no picture and 40 pixels of text: 4 + 6 + 40
    // = 50.
    int w = 2 * frameWidth() + 2 * TextMargin;
    if (!m_picture.isNull())
        w += m_picture.width() / qMax(1.0, m_picture.devicePixelRatio()) + (text.isEmpty() ? 0 : TextMargin);
    return w + fontMetrics().horizontalAdvance(text);
}

void Panel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    QRect r = contentsRect().adjusted(TextMargin, 0, -TextMargin, 0);
    // The clip keeps the picture and the text inside the frame even when the panel is narrower
    // than its contents.
    p.setClipRect(contentsRect());
    if (!m_picture.isNull()) {
        const int pw = m_picture.width() / qMax(1.0, m_picture.devicePixelRatio());
        style()->drawItemPixmap(&p, QRect(r.left(), r.top(), pw, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                                m_picture);
        // The text starts after the picture plus one margin.
        r.setLeft(r.left() + pw + TextMargin);
    }
    const Qt::Alignment h = m_alignment == sbrCenter ? Qt::AlignHCenter
                            : m_alignment == sbrRight ? Qt::AlignRight
                                                      : Qt::AlignLeft;
    style()->drawItemText(&p, r, int(h | Qt::AlignVCenter), palette(), isEnabled(), DisplayText(),
                          QPalette::WindowText);
}

// ---- Panels --------------------------------------------------------------------

Panel& Panels::Item(int index) const
{
    checkIndex(index, m_list.size());
    return *m_list[index - 1];
}

Panel& Panels::Add(int index, const QString& text, PanelStyleConstants style)
{
    // Index 0 appends; otherwise count + 1 is also accepted and appends too. With 3 panels, Add(2)
    // inserts before the old second panel.
    if (index != 0)
        checkIndex(index, m_list.size() + 1);
    auto* panel = new Panel(m_bar);
    m_list.insert(index == 0 ? m_list.size() : index - 1, panel);
    // The text is set directly to avoid SetText's relayout; SetStyle runs only for clock styles,
    // because it starts the timer.
    panel->m_text = text;
    if (style != sbrText)
        panel->SetStyle(style);
    // A child created after its parent is shown stays hidden until shown explicitly.
    panel->show();
    m_bar->relayout();
    return *panel;
}

void Panels::Remove(int index)
{
    checkIndex(index, m_list.size());
    Panel* panel = m_list.takeAt(index - 1);
    // Later, so that code still holding the panel while it runs is safe.
    panel->hide();
    panel->deleteLater();
    // Removing the last clock panel stops the timer.
    m_bar->clockStyleChanged();
    m_bar->relayout();
}

void Panels::Clear()
{
    // Removes from the end, so the indexes still to be removed stay valid.
    while (!m_list.isEmpty())
        Remove(m_list.size());
}

// ---- StatusBar -----------------------------------------------------------------

StatusBar::StatusBar(QWidget* parent, int panelCount) : QWidget(parent), m_panels(this)
{
    // The height is at least 20 pixels, or the font height plus 8 when that is more.
    setFixedHeight(qMax(20, fontMetrics().height() + 8));
    // The timer is only configured here; clockStyleChanged starts it when a clock panel exists.
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, [this] { Guarded([this] { tick(); }); });
    for (int i = 0; i < panelCount; ++i)
        m_panels.Add();
}

int StatusBar::Height() const
{
    return PixelsToTwips(height());
}

void StatusBar::SetHeight(int twips)
{
    if (twips < 0)
        vb::Raise(vb::ErrInvalidPropertyValue);
    // A fixed height keeps the parent's layout from stretching the bar.
    setFixedHeight(TwipsToPixels(twips));
}

void StatusBar::SetFontBold(bool on)
{
    QFont f = font();
    f.setBold(on);
    setFont(f);  // the panels follow; changeEvent lays them out again
}

QList<int> StatusBar::panelPixels() const
{
    QList<int> px;
    int used = 0;
    int springs = 0;
    // First pass: fixed and contents widths; springs hold 0 until the second pass.
    for (const Panel* p : m_panels.m_list) {
        int w = 0;
        switch (p->m_autoSize) {
        case sbrNoAutoSize: w = TwipsToPixels(p->m_width); break;
        case sbrContents: w = qMax(TwipsToPixels(p->m_minWidth), p->contentsPixels()); break;
        case sbrSpring: ++springs; break;
        }
        px.append(w);
        used += w;
    }
    if (springs > 0) {
        const int gaps = PanelGap * qMax(0, int(px.size()) - 1);
        int room = qMax(0, width() - used - gaps);
        for (int i = 0; i < px.size(); ++i) {
            const Panel* p = m_panels.m_list[i];
            if (p->m_autoSize != sbrSpring)
                continue;
            // With 297 pixels of room and two springs, the first gets 297 / 2 = 148 and the second
            // 149 / 1 = 149.
            const int share = room / springs--;  // the last spring takes the rest
            // A minimum above the share widens the spring, but room drops only by the share, so
            // the total can exceed the bar's width.
            px[i] = qMax(TwipsToPixels(p->m_minWidth), share);
            room -= share;
        }
    }
    return px;
}

void StatusBar::relayout()
{
    const QList<int> px = panelPixels();
    int x = 0;
    for (int i = 0; i < px.size(); ++i) {
        // Panels sit 2 pixels below the top and are 2 pixels shorter than the bar; each next x is
        // the previous width plus the gap.
        m_panels.m_list[i]->setGeometry(x, 2, px[i], qMax(0, height() - 2));
        x += px[i] + PanelGap;
    }
}

void StatusBar::clockStyleChanged()
{
    const bool any = std::any_of(m_panels.m_list.cbegin(), m_panels.m_list.cend(),
                                 [](const Panel* p) { return p->m_style != sbrText; });
    // The timer is started only when inactive, so an added clock panel does not restart it.
    if (any && !m_clock.isActive())
        m_clock.start();
    else if (!any)
        m_clock.stop();
}

void StatusBar::tick()
{
    // Lays out once after all panels are refreshed, and only when a contents-sized panel's text
    // changed.
    bool resize = false;
    for (Panel* p : m_panels.m_list) {
        if (p->refreshClock()) {
            resize |= p->m_autoSize == sbrContents;
            p->update();
        }
    }
    if (resize)
        relayout();
}

void StatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Spring widths depend on the bar's width.
    relayout();
}

void StatusBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new font changes text metrics and with them the contents widths.
    if (event->type() == QEvent::FontChange)
        relayout();
}

}  // namespace zol
