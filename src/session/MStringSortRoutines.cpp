/*
 * Converts variants to whole numbers without raising, and builds the fixed-width client
 * information record. Each session and socket manager value is read through a guard that turns a
 * raised application error into an empty field, so one bad value never stops the record. The
 * record is assembled left to right, which makes the order of the appends below the record's
 * layout.
 */
#include "session/MStringSortRoutines.h"

#include "runtime/AppError.h"
#include "runtime/AppInfo.h"
#include "runtime/Runtime.h"
#include "platform/appserver/ZOLSocketManager.h"
#include "session/ZOLClass.h"

namespace MStringSortRoutines {

long SafeCLng(const QVariant& value)
{
    // Any application error raised during conversion ends in 0 instead of leaving the function.
    try {
        if (value.isNull() || !value.isValid())
            return 0;
        const QString text = vb::CStr(value);
        // The numeric check comes first, so text such as "abc" gives 0 without ever reaching CLng.
        if (!vb::IsNumeric(text))
            return 0;
        return vb::CLng(text);
    } catch (const vb::AppError&) {
        return 0;
    }
}

QString BuildClientInfo(const QString& text, const ZOLClass* session, const zol::ZOLSocketManager* manager,
                        const std::optional<QString>& description)
{
    // Each field on its own: one that cannot be read stays empty.
    const auto field = [](auto read) -> QString {
        try {
            return read();
        } catch (const vb::AppError&) {
            return {};
        }
    };
    // The argument is a pointer to a const ZOLClass getter. A null session raises ErrObjectNotSet
    // inside field, which turns it into an empty field, and the later fields are still written.
    const auto fromSession = [&](QString (ZOLClass::*member)() const) {
        return field([&] {
            if (!session)
                vb::Raise(vb::ErrObjectNotSet);
            return (session->*member)();
        });
    };
    // The socket manager counterpart of fromSession. Because member is generic, any const getter
    // of zol::ZOLSocketManager returning QString fits.
    const auto fromManager = [&](auto member) {
        return field([&] {
            if (!manager)
                vb::Raise(vb::ErrObjectNotSet);
            return (manager->*member)();
        });
    };
    using Text = QString (ZOLClass::*)() const;
    using Header = QString (zol::ZOLSocketManager::*)() const;
    const QString program = zol::App::EXEName();

    // Read in the record's order, one after the other.
    QString record = vb::Left(text + QString(100, QLatin1Char(' ')), 100);
    // Right keeps the last characters, so a client id "123" gives "23". A shorter value is not
    // padded, which shifts every later field to the left.
    record += vb::Right(fromSession(Text(&ZOLClass::strCID)), 2);
    record += vb::Right(fromSession(Text(&ZOLClass::strServerUserName)), 30);
    record += vb::Right(fromSession(Text(&ZOLClass::strUserName)), 30);
    // District, year and site use Left and keep the first characters, so a year "20245" gives
    // "2024".
    record += vb::Left(fromSession(Text(&ZOLClass::strUserDiNo)), 3);
    record += vb::Left(fromSession(Text(&ZOLClass::strUserYear)), 4);
    record += vb::Left(fromSession(Text(&ZOLClass::strUserSite)), 4);
    record += vb::Right(program, 30);
    record += vb::Right(description.value_or(program), 30);
    record += vb::Right(fromSession(Text(&ZOLClass::strServer)), 30);
    record += vb::Right(fromSession(Text(&ZOLClass::strPort)), 8);
    record += vb::Right(fromManager(Header(&zol::ZOLSocketManager::ManagerInfo)), 8);
    record += vb::Right(fromManager(Header(&zol::ZOLSocketManager::Task_App)), 16);
    record += vb::Right(fromManager(Header(&zol::ZOLSocketManager::Task_Module)), 16);
    record += vb::Right(fromManager(Header(&zol::ZOLSocketManager::Task_Task)), 16);
    // The fields add up to at most 100+2+30+30+3+4+4+30+30+30+8+8+16+16+16 = 327 characters, so
    // the blanks always bring the record to exactly 500.
    return vb::Left(record + QString(500, QLatin1Char(' ')), 500);
}

}  // namespace MStringSortRoutines
