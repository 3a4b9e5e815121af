#include "platform/controls/Forms.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QThread>
#include <QWindow>
#include <QSet>
#include <algorithm>
#include <unordered_map>

#include "runtime/AppError.h"
#include "platform/os/EntryGuard.h"

namespace zol {

namespace {

constexpr long ErrObjectWasUnloaded = 364;

struct Registry {
    QList<FormBase*> loaded;                                  // load order
    std::unordered_map<std::type_index, FormBase*> byClass;   // the windows of Forms::Get
    std::uint32_t nextHandle = 0x00010000;                    // looks like a window handle; never reused
    FormBase* lastActive = nullptr;
};

Registry& reg()
{
    static Registry r;
    return r;
}

}  // namespace

int TwipsToPixels(int twips)
{
    // 15 is odd, so no value lies halfway between two pixels.
    return qRound(twips / double(TwipsPerPixel));
}

int PixelsToTwips(int pixels)
{
    return pixels * TwipsPerPixel;
}

void PlaceTwips(QWidget* w, int left, int top, int width, int height)
{
    if (w)
        w->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

void NameControls(std::initializer_list<std::pair<QObject*, const char*>> controls)
{
    for (const auto& [control, name] : controls)
        control->setObjectName(QString::fromLatin1(name));
}

// ---- FormBase ----------------------------------------------------------------

FormBase::FormBase(const QString& name, QWidget* parent) : QWidget(parent), m_name(name)
{
    setObjectName(name);
}

FormBase::~FormBase()
{
    // Deleted without an unload (by its owner or at the end of the process):
    // the registry must not keep a dangling entry.
    Forms::forget(this);
}

bool FormBase::IsLoaded() const
{
    return m_state == State::Loading || m_state == State::Loaded || m_state == State::Unloading;
}

void FormBase::Show()
{
    if (m_state == State::NotLoaded)
        Forms::Load(*this);
    if (m_state == State::Unloaded)
        vb::Raise(ErrObjectWasUnloaded, m_name);
    awaitUnmapped();
    show();
    raise();
}

// A window shown again before the window system has confirmed that it was
// hidden is lost under some window managers: the manager unmanages it after
// the new map request, and it never appears. Until the confirmation comes the
// window still counts as exposed; on a busy machine that takes a while.
void FormBase::awaitUnmapped()
{
    const QWindow* w = windowHandle();
    if (isVisible() || !w || !w->isExposed())
        return;
    const QDeadlineTimer limit(1000);
    while (!limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
        if (!w->isExposed())
            return;
        QThread::msleep(5);
    }
}

void FormBase::Hide() { hide(); }
bool FormBase::Visible() const { return isVisible(); }
bool FormBase::Enabled() const { return isEnabled(); }
void FormBase::SetEnabled(bool enabled) { setEnabled(enabled); }
QString FormBase::Caption() const { return windowTitle(); }
void FormBase::SetCaption(const QString& caption) { setWindowTitle(caption); }

int FormBase::Left() const
{
    return PixelsToTwips(outerPos().x());
}
int FormBase::Top() const
{
    return PixelsToTwips(outerPos().y());
}
int FormBase::Width() const { return PixelsToTwips(width()); }
int FormBase::Height() const { return PixelsToTwips(height()); }
void FormBase::SetLeft(int twips)
{
    setOuterPos({TwipsToPixels(twips), outerPos().y()});
}
void FormBase::SetTop(int twips)
{
    setOuterPos({outerPos().x(), TwipsToPixels(twips)});
}
void FormBase::SetWidth(int twips) { resizeTo(TwipsToPixels(twips), height()); }
void FormBase::SetHeight(int twips) { resizeTo(width(), TwipsToPixels(twips)); }

void FormBase::resizeTo(int w, int h)
{
    // A window of fixed border keeps its size against the user's dragging;
    // the program still sets it.
    if (minimumSize() == maximumSize())
        setFixedSize(w, h);
    else
        resize(w, h);
    // A larger window may no longer fit where it stands.
    if (m_outer)
        setOuterPos(*m_outer);
}

QSize FormBase::OuterSize() const
{
    return size().grownBy(frameMarginsNow());
}

void FormBase::Move(int left, std::optional<int> top, std::optional<int> width, std::optional<int> height)
{
    if (width || height)
        resizeTo(width ? TwipsToPixels(*width) : this->width(), height ? TwipsToPixels(*height) : this->height());
    setOuterPos({TwipsToPixels(left), top ? TwipsToPixels(*top) : outerPos().y()});
}

// ---- Placing by the frame ------------------------------------------------------
//
// Qt places a window's frame where move() says only when the window manager
// has framed the window, or before the window was first shown. A window moved
// just after it was shown, or while hidden after it had been shown, ends
// with its inner area at the position and its title bar above it (off the
// screen at 0, 0). So the registry keeps where the frame belongs and, after
// each show and each move, sets the inner area from the frame margins the
// window system reports, until the framed window has stood there for a few
// ticks. A busy machine's window manager may frame a window late, so the
// placing waits for the frame rather than for a fixed time, within a limit.
//
// A window's place is where its frame belongs as long as the whole frame
// lies on the screen's available area; one that would stand partly outside
// it (a design place meant for a wider screen) is moved in until it fits,
// and one larger than the area keeps its title bar at the area's top left.
//
// The frame comes after the window's first resize, so a window's resize
// step, which may measure the outer size, runs again once the frame is
// known: the same watch serves every shown window, placed or not.

namespace {
constexpr int PlacingTickMs = 40;
constexpr int PlacingTicks = 250;   // ten seconds at the most: without a window manager no frame comes
constexpr int PlacedTicks = 5;      // the frame stood where it belongs this long: placing is done
}  // namespace

QMargins FormBase::frameMarginsNow() const
{
    const QWindow* w = windowHandle();
    return isVisible() && w ? w->frameMargins() : QMargins();
}

QPoint FormBase::framePosNow() const
{
    if (!isVisible())
        return pos();
    const QMargins m = frameMarginsNow();
    return geometry().topLeft() - QPoint(m.left(), m.top());
}

QPoint FormBase::outerPos() const
{
    return m_outer ? *m_outer : pos();
}

QPoint FormBase::framePlace() const
{
    const QPoint wanted = *m_outer;
    const QScreen* s = QGuiApplication::screenAt(wanted);
    if (!s)
        s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return wanted;
    const QRect area = s->availableGeometry();
    // Before the window manager has framed the window its margins are not
    // known; the placing fits it again once they are.
    const QWindow* w = windowHandle();
    const QSize frame = size().grownBy(w ? w->frameMargins() : QMargins());
    const auto fit = [](int at, int length, int areaStart, int areaLength) {
        return std::max(std::min(at, areaStart + areaLength - length), areaStart);
    };
    return {fit(wanted.x(), frame.width(), area.x(), area.width()),
            fit(wanted.y(), frame.height(), area.y(), area.height())};
}

void FormBase::setOuterPos(QPoint pixels)
{
    m_outer = pixels;
    if (!isVisible()) {
        // Right for a window not yet shown; placeFrame mends the rest when
        // the window is shown.
        move(framePlace());
        return;
    }
    placeFrame();
    startPlacing();
}

void FormBase::placeFrame()
{
    if (!m_outer)
        return;
    const QPoint place = framePlace();
    if (framePosNow() == place)
        return;
    const QWindow* w = windowHandle();
    const QMargins m = w ? w->frameMargins() : QMargins();
    setGeometry(QRect(place + QPoint(m.left(), m.top()), size()));
}

void FormBase::startPlacing()
{
    if (!m_placing) {
        m_placing = new QTimer(this);
        m_placing->setInterval(PlacingTickMs);
        connect(m_placing, &QTimer::timeout, this, [this] {
            const bool framed = !frameMarginsNow().isNull();
            if (framed)
                resizeForFrame();
            m_placedTicks = framed && m_outer && framePosNow() == framePlace() ? m_placedTicks + 1 : 0;
            const bool placed = !m_outer || m_placedTicks >= PlacedTicks;
            if (!isVisible() || --m_placingTicks <= 0 || (framed && placed)) {
                m_placingTicks = 0;
                m_placing->stop();
                return;
            }
            placeFrame();
        });
    }
    m_placingTicks = PlacingTicks;
    m_placedTicks = 0;
    m_placing->start();
}

void FormBase::resizeForFrame()
{
    if ((m_state != State::Loading && m_state != State::Loaded) || frameMarginsNow() == m_resizedWith)
        return;
    m_resizedWith = frameMarginsNow();
    Guarded([this] { Form_Resize(); });
}

void FormBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        placeFrame();
        startPlacing();
    }
}

void FormBase::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        reg().lastActive = this;
}

void FormBase::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A move while no placing is under way is the user's (or the window
    // manager's): the frame now belongs there. One that leaves the frame
    // where the place set was fitted (the window manager's late word after
    // a show or a move) is no new place: Left/Top keep the place set.
    if (m_outer && isVisible() && m_placingTicks == 0 && framePosNow() != framePlace())
        m_outer = framePosNow();
}

void FormBase::closeEvent(QCloseEvent* event)
{
    if (m_state != State::Loading && m_state != State::Loaded) {
        // Never loaded or already on its way out: nothing of ours to run.
        if (m_state == State::Unloading)
            event->ignore();
        else
            event->accept();
        return;
    }
    bool unloaded = false;
    Guarded([&] { unloaded = Forms::Unload(*this, vbFormControlMenu); });
    if (unloaded)
        event->accept();
    else
        event->ignore();
}

void FormBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_state == State::Loading || m_state == State::Loaded) {
        m_resizedWith = frameMarginsNow();
        Guarded([this] { Form_Resize(); });
    }
}

// ---- Forms -------------------------------------------------------------------

int Forms::Count()
{
    return int(reg().loaded.size());
}

FormBase& Forms::Item(int index)
{
    const auto& l = reg().loaded;
    if (index < 0 || index >= l.size())
        vb::Raise(vb::ErrSubscript);
    return *l[index];
}

QList<FormBase*> Forms::All()
{
    return reg().loaded;
}

QStringList Forms::LoadedNames()
{
    QStringList names;
    for (const FormBase* f : reg().loaded)
        names << f->Name();
    return names;
}

FormBase* Forms::LastActive()
{
    FormBase* f = reg().lastActive;
    return f && f->IsLoaded() ? f : nullptr;
}

FormBase* Forms::instanceOf(const std::type_index& type)
{
    const auto& m = reg().byClass;
    const auto it = m.find(type);
    return it == m.end() ? nullptr : it->second;
}

void Forms::adopt(const std::type_index& type, FormBase* form)
{
    reg().byClass[type] = form;
}

void Forms::forget(FormBase* form)
{
    auto& r = reg();
    r.loaded.removeAll(form);
    if (r.lastActive == form)
        r.lastActive = nullptr;
    for (auto it = r.byClass.begin(); it != r.byClass.end();) {
        if (it->second == form)
            it = r.byClass.erase(it);
        else
            ++it;
    }
}

void Forms::Load(FormBase& form)
{
    using S = FormBase::State;
    if (form.m_state == S::Unloaded)
        vb::Raise(ErrObjectWasUnloaded, form.m_name);
    if (form.m_state != S::NotLoaded)
        return;

    auto& r = reg();
    form.m_hWnd = std::int32_t(r.nextHandle++);
    form.m_state = S::Loading;
    r.loaded.append(&form);

    // Whatever Form_Load does, the window ends up loaded unless it unloaded
    // itself meanwhile; an error leaves it loaded, as the original did.
    struct Finish {
        FormBase& f;
        ~Finish()
        {
            if (f.m_state == S::Loading)
                f.m_state = S::Loaded;
        }
    } finish{form};
    form.Form_Load();
}

bool Forms::Unload(FormBase& form, int mode)
{
    using S = FormBase::State;
    if (form.m_state != S::Loading && form.m_state != S::Loaded)
        return true;

    const S before = form.m_state;
    form.m_state = S::Unloading;
    int cancel = 0;
    try {
        form.Form_QueryUnload(cancel, mode);
        if (cancel == 0)
            form.Form_Unload(cancel);
    } catch (...) {
        form.m_state = before;
        throw;
    }
    if (cancel != 0) {
        form.m_state = before;
        return false;
    }

    form.m_state = S::Unloaded;
    form.hide();
    forget(&form);
    form.deleteLater();
    return true;
}

void Forms::UnloadAll(int mode, bool hideFirst)
{
    using S = FormBase::State;
    // Handles, not pointers: a window deleted meanwhile could leave its
    // address to a new one. Each window gets one try from this call, so a
    // window that cancels does not hold the loop.
    QSet<std::int32_t> tried;
    std::optional<vb::AppError> firstError;
    for (;;) {
        FormBase* next = nullptr;
        for (FormBase* f : reg().loaded) {
            if ((f->m_state == S::Loading || f->m_state == S::Loaded) && !tried.contains(f->m_hWnd)) {
                next = f;
                break;
            }
        }
        if (!next)
            break;
        tried.insert(next->m_hWnd);
        try {
            if (hideFirst)
                next->hide();
            Unload(*next, mode);
        } catch (const vb::AppError& e) {
            if (!firstError)
                firstError = e;
        }
    }
    if (firstError)
        throw *firstError;
}

void Forms::ResetForTests()
{
    auto& r = reg();
    QSet<FormBase*> all(r.loaded.begin(), r.loaded.end());
    for (const auto& [type, form] : r.byClass)
        all.insert(form);
    // Each destructor takes its window off the lists.
    for (FormBase* form : all)
        delete form;
    r = Registry();
}

}  // namespace zol
