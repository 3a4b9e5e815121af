/*
 * Builds the dotted source names of assertion messages, from a component name or from an object's
 * class name, and puts this module's levels, flags and server values back to their starting state
 * for tests.
 */
#include "shell/DevLib.h"

#include "runtime/AppInfo.h"

#include <QMetaObject>
#include <algorithm>

namespace DevLib {

QString SourceName(const QString& component, const QString& procedure)
{
    QString s = zol::App::EXEName() + QLatin1Char('.') + component;
    // Only blanks make a procedure name empty; a tab is text.
    if (std::any_of(procedure.begin(), procedure.end(), [](QChar c) { return c != QLatin1Char(' '); }))
        s += QLatin1Char('.') + procedure;
    return s;
}

QString SourceName(const QObject* component, const QString& procedure)
{
    QString type;
    // A null component leaves the type empty, so the name keeps an empty component part between
    // its dots.
    if (component) {
        type = QString::fromLatin1(component->metaObject()->className());
        // For a class named "a::Form1" the last "::" is at index 1, so mid(3) gives "Form1"; a
        // name without "::" is kept whole.
        const int ns = type.lastIndexOf(QLatin1String("::"));
        if (ns >= 0)
            type = type.mid(ns + 2);
    }
    return SourceName(type, procedure);
}

void ResetForTests()
{
    gDiagLevel = gLogLevel = -1;
    booReceivedReady = false;
    gbooDoneUpdatingSettings = false;
    for (QString* s : {&SERVER_VERSION, &SERVER_INFO, &SERVER_VERSION_NEB, &SERVER_INFO_NEB})
        s->clear();
}

}  // namespace DevLib
