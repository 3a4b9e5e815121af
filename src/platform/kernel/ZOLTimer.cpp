#include "platform/kernel/ZOLTimer.h"

#include "runtime/AppError.h"
#include "platform/os/EntryGuard.h"

#include <QPointer>

namespace zol {

ZOLTimer::ZOLTimer(QObject* parent) : QObject(parent)
{
    // A tick is an entry from the event loop: an error no handler trapped
    // ends the program here instead of crossing Qt's frames.
    // A tick that comes while the previous one's handler still runs further
    // down the stack (waiting for the error dialog, or restarted with a new
    // interval meanwhile) is skipped; the next one comes. So waits never pile
    // up one per tick.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_ticking)
            return;
        m_ticking = true;
        QPointer<ZOLTimer> self(this);
        Guarded([this] { emit Tick(); });
        if (self)
            m_ticking = false;
    });
}

void ZOLTimer::SetInterval(int ms)
{
    if (ms < 0)
        vb::Raise(vb::ErrInvalidPropertyValue, QStringLiteral("ZOLTimers.ZOLTimer"));
    m_interval = ms;
    m_timer.stop();
    apply();
}

void ZOLTimer::SetEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    m_timer.stop();
    apply();
}

void ZOLTimer::apply()
{
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
}

}  // namespace zol
