/*
 * Maps runtime error numbers to their standard text and builds the one exception type that carries
 * a number, source, description and line. The constructor fills an empty description from
 * ErrorText and then fixes the what() message, so the text is settled before anything catches it.
 * Raise is the throwing entry point for code that has only a number and optional texts.
 */
#include "runtime/AppError.h"

#include <QHash>

namespace vb {

QString ErrorText(long number)
{
    // A function-local static, so the table is built once on first use and its initialisation is
    // thread-safe under C++11.
    static const QHash<long, QString> texts = {
        {3, QStringLiteral("Return without GoSub")},
        {5, QStringLiteral("Invalid procedure call or argument")},
        {6, QStringLiteral("Overflow")},
        {7, QStringLiteral("Out of memory")},
        {9, QStringLiteral("Subscript out of range")},
        {10, QStringLiteral("This array is fixed or temporarily locked")},
        {11, QStringLiteral("Division by zero")},
        {13, QStringLiteral("Type mismatch")},
        {14, QStringLiteral("Out of string space")},
        {28, QStringLiteral("Out of stack space")},
        {35, QStringLiteral("Sub or Function not defined")},
        {48, QStringLiteral("Error in loading DLL")},
        {51, QStringLiteral("Internal error")},
        {52, QStringLiteral("Bad file name or number")},
        {53, QStringLiteral("File not found")},
        {54, QStringLiteral("Bad file mode")},
        {55, QStringLiteral("File already open")},
        {57, QStringLiteral("Device I/O error")},
        {58, QStringLiteral("File already exists")},
        {61, QStringLiteral("Disk full")},
        {62, QStringLiteral("Input past end of file")},
        {67, QStringLiteral("Too many files")},
        {68, QStringLiteral("Device unavailable")},
        {70, QStringLiteral("Permission denied")},
        {71, QStringLiteral("Disk not ready")},
        {75, QStringLiteral("Path/File access error")},
        {76, QStringLiteral("Path not found")},
        {91, QStringLiteral("Object variable or With block variable not set")},
        {92, QStringLiteral("For loop not initialized")},
        {94, QStringLiteral("Invalid use of Null")},
        {320, QStringLiteral("Can't use character device names in specified file names")},
        {321, QStringLiteral("Invalid file format")},
        {340, QStringLiteral("Control array element does not exist")},
        {360, QStringLiteral("Object already loaded")},
        {361, QStringLiteral("Can't load or unload this object")},
        {364, QStringLiteral("Object was unloaded")},
        {380, QStringLiteral("Invalid property value")},
        {381, QStringLiteral("Invalid property array index")},
        {400, QStringLiteral("Form already displayed; can't show modally")},
        {424, QStringLiteral("Object required")},
        {429, QStringLiteral("ActiveX component can't create object")},
        {430, QStringLiteral("Class does not support Automation or does not support expected interface")},
        {438, QStringLiteral("Object doesn't support this property or method")},
        {440, QStringLiteral("Automation error")},
        {445, QStringLiteral("Object doesn't support this action")},
        {449, QStringLiteral("Argument not optional")},
        {450, QStringLiteral("Wrong number of arguments or invalid property assignment")},
        {457, QStringLiteral("This key is already associated with an element of this collection")},
        {462, QStringLiteral("The remote server machine does not exist or is unavailable")},
        {35600, QStringLiteral("Index out of bounds")},
        {35601, QStringLiteral("Element not found")},
    };
    // Any number not in the table falls back to the generic text, including every program error
    // above vbObjectError. For example, 9 gives "Subscript out of range", while vbObjectError +
    // 3000 gives the generic text.
    return texts.value(number, QStringLiteral("Application-defined or object-defined error"));
}

AppError::AppError(long number, QString source, QString description, int line)
    : Number(number), Source(std::move(source)), Description(std::move(description)), Line(line)
{
    // An empty description, whether passed explicitly or by default, never reaches the message;
    // the number's standard text takes its place.
    if (Description.isEmpty())
        Description = ErrorText(number);
    // The message is formatted once and kept as a member std::string, so the pointer that what()
    // returns stays valid as long as the exception lives. For example, AppError(13) yields "Error
    // 13: Type mismatch".
    m_what = QStringLiteral("Error %1: %2").arg(Number).arg(Description).toStdString();
}

void Raise(long number, const QString& source, const QString& description)
{
    // Line is left at its default of 0, meaning the failing statement is unknown.
    throw AppError(number, source, description);
}

}  // namespace vb
