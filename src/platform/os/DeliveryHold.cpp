#include "platform/os/DeliveryHold.h"

#include <QPointer>
#include <QTimer>
#include <deque>

namespace zol {

namespace {

struct Held {
    QPointer<QObject> context;
    std::function<void()> resume;
};

struct HoldState {
    std::deque<Held> waiting;
    QTimer* poll = nullptr;
};

HoldState& state()
{
    static HoldState s;
    return s;
}

// A resume still waiting may point into a test that has ended.
const ProgramState::Registrar heldDeliveriesReset{ProgramState::Stage::Hooks, [] {
    auto& s = state();
    s.waiting.clear();
    delete s.poll;
    s.poll = nullptr;
}};

void release()
{
    auto& s = state();
    if (DeliveriesHeld())
        return;
    if (s.poll)
        s.poll->stop();
    // A resume may run events and find the dialog open again: what is left
    // then waits for the next release, still in order.
    while (!s.waiting.empty() && !DeliveriesHeld()) {
        Held h = std::move(s.waiting.front());
        s.waiting.pop_front();
        if (h.context && h.resume)
            h.resume();
    }
    if (!s.waiting.empty() && s.poll)
        s.poll->start();
}

}  // namespace

bool DeliveriesHeld()
{
    const auto& held = deliveryHoldSeam.get();
    return held && held();
}

void DeliverWhenReleased(QObject* context, std::function<void()> resume)
{
    auto& s = state();
    s.waiting.push_back({context, std::move(resume)});
    if (!s.poll) {
        // The dialog closes from inside its own event loop; looking again a
        // moment later is simpler than a signal from every way it can close.
        s.poll = new QTimer;
        s.poll->setInterval(10);
        QObject::connect(s.poll, &QTimer::timeout, [] { release(); });
    }
    s.poll->start();
}

}  // namespace zol
