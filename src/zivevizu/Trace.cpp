/*
 * Builds the argument text shown in the call trace and runs the Traced guard around a procedure's
 * statements. Args appends "name=value" pairs separated by ", " and wraps them in parentheses.
 * Traced pushes a trace entry when it is built with fsBYPASS clear, and pops it in its destructor
 * only on a normal return. run() executes one statement, passes a caught vb::AppError first
 * through the procedure's own filter and then to fsERROR, and turns the answer into repeat, go on,
 * end, debugger stop or leave. pfBreakToDebugger raises SIGTRAP only when /proc/self/status shows
 * a tracer.
 */
#include "zivevizu/Trace.h"

#include <QDateTime>
#include <QFile>
#include <csignal>

#include "platform/os/EntryGuard.h"
#include "platform/os/Seams.h"

namespace modZiveVizu {

// ---- Args ---------------------------------------------------------------------

Args& Args::put(const QString& name, const QString& shown)
{
    // The separator goes only between entries: add("a", 1).add("b", true) builds "a=1, b=True",
    // and text() then gives "(a=1, b=True)".
    if (!m_text.isEmpty())
        m_text += QStringLiteral(", ");
    m_text += name + QLatin1Char('=') + shown;
    return *this;
}

Args& Args::add(const char* name, const QString& value)
{
    return put(QString::fromUtf8(name), value);
}

Args& Args::add(const char* name, bool value)
{
    return put(QString::fromUtf8(name), value ? QStringLiteral("True") : QStringLiteral("False"));
}

Args& Args::add(const char* name, double value)
{
    // Fifteen significant digits in 'g' form: 0.1 gives "0.1" and 1e20 gives "1e+20".
    return put(QString::fromUtf8(name), QString::number(value, 'g', 15));
}

Args& Args::variant(const char* name, const QVariant& value)
{
    // Integer, text and date or time types are shown through toString(), and float and double
    // through the double overload. Any other type id, an invalid QVariant included, is shown as
    // "<Variant>".
    switch (value.typeId()) {
    case QMetaType::Bool: return add(name, value.toBool());
    case QMetaType::Double:
    case QMetaType::Float: return add(name, value.toDouble());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::QString:
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime: return add(name, value.toString());
    default: return put(QString::fromUtf8(name), QStringLiteral("<Variant>"));
    }
}

Args& Args::object(const char* name, const QString& typeName)
{
    return put(QString::fromUtf8(name), QLatin1Char('<') + typeName + QLatin1Char('>'));
}

Args& Args::array(const char* name, const QString& typeName)
{
    return put(QString::fromUtf8(name) + QStringLiteral("()"), QLatin1Char('<') + typeName + QLatin1Char('>'));
}

Args& Args::optional(const char* name, const QString& value, bool given)
{
    // When the caller left the parameter out, the value passed in is ignored and "<Missing>" is
    // shown instead.
    return put(QString::fromUtf8(name), QStringLiteral("<Optional>") + (given ? value : QStringLiteral("<Missing>")));
}

Args& Args::withDefault(const char* name, const QString& declaration)
{
    return put(QString::fromUtf8(name), declaration);
}

QString Args::text() const
{
    // With no entries this gives "()", the same text argumentText() uses when no callable was
    // given.
    return QLatin1Char('(') + m_text + QLatin1Char(')');
}

// ---- Traced -------------------------------------------------------------------

Traced::Traced(QString module, QString procedure, ArgText arguments)
    : m_module(std::move(module)), m_procedure(std::move(procedure)), m_arguments(std::move(arguments)),
      m_armed(!fsBYPASS), m_uncaught(std::uncaught_exceptions())
{
    // m_uncaught records how many exceptions were in flight at entry, so the destructor can tell
    // unwinding from a normal return. m_armed follows fsBYPASS as it stood at entry only.
    if (!m_armed)
        return;
    fsPUSH(m_module, m_procedure, argumentText());
}

Traced::~Traced()
{
    // A procedure left by an error or by the end of the program skips its
    // exit, as the original did; fsPOP recovers from that at the next exit.
    if (fsBYPASS || std::uncaught_exceptions() > m_uncaught)
        return;
    try {
        // The exit is matched by module and procedure alone, so the argument
        // text is not built a second time.
        fsPOP(m_module, m_procedure, QString());
    } catch (...) {
        // The trace never raises into a procedure.
    }
}

Traced& Traced::onError(std::function<Handling(const vb::AppError&)> filter)
{
    m_filter = std::move(filter);
    return *this;
}

QString Traced::argumentText() const
{
    return m_arguments ? m_arguments() : QStringLiteral("()");
}

bool Traced::run(int line, void (*invoke)(void*), void* statement)
{
    // When disarmed, the statement runs without a try, so any error goes straight to the caller.
    if (!m_armed) {
        invoke(statement);
        return true;
    }
    for (;;) {
        try {
            invoke(statement);
            return true;
        } catch (const vb::AppError& e) {
            // The caught error is copied so its Line can be set to this statement's number before
            // the filter and fsERROR see it.
            vb::AppError pending = e;
            pending.Line = line;
            int action = fsCONTINUE;
            // Without a filter, every error goes to the trap.
            switch (m_filter ? m_filter(pending) : Handling::Trap) {
            case Handling::Retry: action = fsRESUME; break;
            case Handling::Next: action = fsRESUMENEXT; break;
            case Handling::Leave: action = fsCONTINUE; break;
            case Handling::Trap:
                // The fatal error of the trap leaves from here to the caller.
                action = fsERROR(m_module + kCrLf, m_procedure + kCrLf + argumentText(), pending).value_or(fsCONTINUE);
                break;
            }
            switch (action) {
            // The loop runs the same statement again and keeps doing so until it succeeds or a
            // different answer comes.
            case fsRESUME: continue;
            case fsRESUMENEXT: return true;
            case fsEND: zol::EndProgram(0);
            case fsSTOP:
                pfBreakToDebugger();
                continue;
            // Leave, fsCONTINUE, no answer and any unlisted value all end up here: step() returns
            // false.
            default: return false;
            }
        }
    }
}

void pfBreakToDebugger()
{
    // If the status file cannot be read, nothing happens.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return;
    const auto lines = status.readAll().split('\n');
    for (const QByteArray& l : lines) {
        if (l.startsWith("TracerPid:")) {
            // "TracerPid:" is ten characters long; the rest is the tracer's process id, 0 when
            // none is attached. The function returns after the first such line either way.
            if (l.mid(10).trimmed().toLong() != 0)
                std::raise(SIGTRAP);
            return;
        }
    }
}

}  // namespace modZiveVizu
