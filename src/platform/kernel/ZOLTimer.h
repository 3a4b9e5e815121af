#pragma once
// The timer library's timer: an interval in milliseconds, an enabled switch
// and a Tick that arrives through the event loop. It runs only while it is
// enabled and its interval is above 0.

#include <QObject>
#include <QTimer>

namespace zol {

class ZOLTimer : public QObject {
    Q_OBJECT
public:
    explicit ZOLTimer(QObject* parent = nullptr);

    int Interval() const { return m_interval; }
    // A negative interval raises 380. A new interval on a running timer
    // starts counting afresh.
    void SetInterval(int ms);

    bool Enabled() const { return m_enabled; }
    // Enabling a stopped timer starts a full interval; enabling a running
    // one changes nothing.
    void SetEnabled(bool on);

signals:
    void Tick();

private:
    void apply();

    QTimer m_timer;
    int m_interval = 0;
    bool m_enabled = true;
    bool m_ticking = false;  // a tick handler is running
};

}  // namespace zol
