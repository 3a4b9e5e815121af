#pragma once
// The traced procedure in C++. The original resumed at statement level; here
// a procedure opens a guard and runs each statement that can fail through it:
//
//     QString MasterListGet(const QString& ID) {
//         Traced t("libMain", "Function MasterListGet", [&] { return Args().add("ID", ID); });
//         QString result;
//         if (!t.step(10, [&] { result = lookUp(ID); })) return result;
//         t.step(20, [&] { tidyUp(); });
//         return result;
//     }
//
// The guard enters the call trace (fsPUSH) unless fsBYPASS is set, and leaves
// it (fsPOP) when the procedure returns. While the error dialog is open the
// entry waits for it. step() traps an error of its statement, lets the procedure's own handling (onError) take the numbers it
// deals with itself, else asks fsERROR and obeys the answer:
//   1 run the statement again, 2 go on with the next statement, 4 end the
//   program at once, 5 stop for the debugger and run it again, anything else
//   (0 and no answer included) leave: step() returns false and the procedure
//   returns what it holds.
// Every statement that can fail gets its own line number: the trap's repeat
// rule compares them.
//
// The argument text is built by a callable, afresh at entry, at the trap and
// at exit, from the arguments' values at that moment. It may read the
// procedure's parameters only: locals declared after the guard are gone when
// the guard builds the exit text.

#include <QString>
#include <QVariant>
#include <concepts>
#include <exception>
#include <functional>
#include <type_traits>

#include "runtime/AppError.h"
#include "zivevizu/modZiveVizu.h"

namespace modZiveVizu {

// The argument text: "(name=value, ...)", "()" for none.
class Args {
public:
    // A text, number or Boolean ("True"/"False") shown as its value.
    Args& add(const char* name, const QString& value);
    Args& add(const char* name, const char* value) { return add(name, QString::fromUtf8(value)); }
    Args& add(const char* name, bool value);
    Args& add(const char* name, double value);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Args& add(const char* name, T value)
    {
        return add(name, QString::number(value));
    }
    // A value of any type: shown when it is a text, number, date or Boolean,
    // else "<Variant>".
    Args& variant(const char* name, const QVariant& value);
    // An object, record or enumeration: "name=<Type>".
    Args& object(const char* name, const QString& typeName);
    // An array: "name()=<Array>".
    Args& array(const char* name, const QString& typeName = QStringLiteral("Array"));
    // A secret (session identifier, keys, sentinels, security parameters):
    // eight asterisks, never the value or its length.
    template <class T>
    Args& secret(const char* name, const T&)
    {
        return put(name, QStringLiteral("********"));
    }
    Args& secret(const char* name) { return put(name, QStringLiteral("********")); }
    // An optional parameter without a default: "<Optional>" and its value,
    // "<Optional><Missing>" when the caller left it out.
    Args& optional(const char* name, const QString& value, bool given = true);
    // A parameter declared with a default shows the declaration instead of
    // its value: withDefault("booShow", "<Boolean = True>").
    Args& withDefault(const char* name, const QString& declaration);

    QString text() const;
    operator QString() const { return text(); }

private:
    Args& put(const QString& name, const QString& shown);
    QString m_text;
};

// What a procedure's own error handling does with an error it knows.
enum class Handling {
    Trap,   // not one of its own: hand it to fsERROR
    Retry,  // run the statement again
    Next,   // go on with the next statement
    Leave,  // leave the procedure (step() returns false)
};

class Traced {
public:
    using ArgText = std::function<QString()>;

    // module: the source-file name ("libMain"); procedure: the kind and name
    // ("Sub Main", "Function MakeConnection", "Property (Let) Handle").
    Traced(QString module, QString procedure, ArgText arguments = {});
    ~Traced();
    Traced(const Traced&) = delete;
    Traced& operator=(const Traced&) = delete;

    // Runs one statement under the trap; true to go on, false to leave.
    template <class F>
    bool step(int line, F&& statement)
    {
        using Fn = std::remove_reference_t<F>;
        return run(line, [](void* f) { (*static_cast<Fn*>(f))(); }, const_cast<void*>(static_cast<const void*>(&statement)));
    }

    // The numbers the procedure deals with itself, asked before the trap.
    Traced& onError(std::function<Handling(const vb::AppError&)> filter);

    // The trap was armed at entry (fsBYPASS was not set).
    bool armed() const { return m_armed; }
    // Arms the trap for the statements that follow whatever fsBYPASS says,
    // as an error handler set again in a procedure's body is; the trace
    // entry stays as it was made.
    void arm() { m_armed = true; }
    QString argumentText() const;

private:
    bool run(int line, void (*invoke)(void*), void* statement);

    QString m_module;
    QString m_procedure;
    ArgText m_arguments;
    std::function<Handling(const vb::AppError&)> m_filter;
    bool m_armed = false;
    int m_uncaught = 0;
};

// Runs f and clears an error it raises: the caller goes on. True when f ran
// without error. The first error ends f, so where every step must run
// whatever the others did, give each its own call. The end of the program
// is not an error and passes.
template <class F>
bool ignoring(F&& f)
{
    try {
        f();
        return true;
    } catch (const vb::AppError&) {
        return false;
    }
}

// Breaks into a debugger when one is attached; nothing otherwise.
void pfBreakToDebugger();

}  // namespace modZiveVizu
