/*
 * Reads the comma-separated command line, records failed assertions, and holds the one application
 * object.
 */
#include "platform/kernel/KernelApp.h"

#include <QDebug>

namespace zol {

namespace {
// The runtime's Trim: blanks only, not tabs or line breaks.
QString trimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}
}  // namespace

void CommandLine::Init(const QVariant& app, const QString& commandText, int flags)
{
    Q_UNUSED(app);
    Q_UNUSED(flags);
    m_values.clear();
    for (const QString& pair : commandText.split(QLatin1Char(','))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // Example: " Port = 5 ,Mode" gives key "Port" with value "5" and key "Mode" with an empty
        // value.
        const QString key = trimBlanks(eq < 0 ? pair : pair.left(eq));
        // Empty text or a stray comma produces an empty pair, which is skipped.
        if (key.isEmpty())
            continue;
        const QString folded = key.toCaseFolded();
        // A repeated key is ignored, so the first value given wins.
        if (!m_values.contains(folded))
            m_values.insert(folded, eq < 0 ? QString() : trimBlanks(pair.mid(eq + 1)));
    }
}

bool CommandLine::Exists(const QString& key) const
{
    return m_values.contains(key.toCaseFolded());
}

QString CommandLine::Value(const QString& key) const
{
    return m_values.value(key.toCaseFolded());
}

void Assertions::Assert(bool condition, const QString& message, const QString& source)
{
    if (condition)
        return;
    try {
        // Once MaxKept failures are held, the oldest is dropped before the new one is added.
        if (m_failures.size() >= MaxKept)
            m_failures.removeFirst();
        m_failures.append({message, source});
        const QString line = QStringLiteral("Assertion failed: %1 (%2)").arg(message, source);
        if (const auto& sink = assertionSinkSeam.get())
            sink(line);
        else
            qWarning().noquote() << line;
    } catch (...) {
        // The caller goes on whatever happens here, a failing sink included.
    }
}

KernelApplication& KernelApp()
{
    // The function-local static is created on the first call.
    static KernelApplication app;
    return app;
}

void ResetKernelAppForTests()
{
    // Assigning in place resets both members, and references to the object that were obtained
    // earlier stay valid.
    KernelApp() = KernelApplication();
}

}  // namespace zol
