#include "platform/kernel/ZOLTimer.h"

#include "platform/runtime/AppError.h"
#include "platform/os/EntryGuard.h"

namespace zol {

ZOLTimer::ZOLTimer(QObject* parent) : QObject(parent)
{
    // A tick is an entry from the event loop: an error no handler trapped
    // ends the program here instead of crossing Qt's frames.
    connect(&m_timer, &QTimer::timeout, this, [this] { Guarded([this] { emit Tick(); }); });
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
