#pragma once
// The two header records of application-server traffic, shared by the
// program's socket manager and the application-server stand-in: the reply
// header as the server fills it and the command header as the senders set it,
// with the error numbers both sides report.

#include <QString>
#include <QStringList>

#include "runtime/AppError.h"

namespace zol {

// The reply header, field by field in wire order (positions from 1).
struct udtMessageHeader {
    QString strVersion;       //  1 header version ("01")
    QString strTaskApp;       //  2
    QString strTaskModule;    //  3
    QString strUserID;        //  4
    QString strTaskTask;      //  5
    QString strCmd;           //  6 command code, 2 characters
    QString strOpt;           //  7 option code
    QString strStatus;        //  8 status "00" to "06"
    QString strEncrypt;       //  9
    QString strDatabase;      // 10
    QString strParam6_1;      // 11
    QString strParam6_2;      // 12
    QString strServerID;      // 13
    QString strConnectionID;  // 14
    QString strDate;          // 15 yyyyMMdd
    QString strTime;          // 16 hhmmss
    QString strTransCount;    // 17 commands the server counted on the connection
    QString strMsgLength;     // 18 characters of the reply text
    QString strSequence;      // 19 replies sent on the connection, this one included
    QString strRecSize;       // 20 record size, digits
    QString strNumRecs;       // 21 number of records, digits
    QString strReserved;      // 22
    QString strRecName;       // 23 record name; in load-test replies a byte count in its first 12 characters

    static constexpr int FieldCount = 23;
    QString& field(int position);  // 1 to 23
    const QString& field(int position) const;
    QStringList toFields() const;
    static udtMessageHeader fromFields(const QStringList& fields);  // the first 23
};

// The command header as the properties hold it, in the senders' order.
struct CommandHeader {
    QString Task_App, Task_Module, Task_Task, Database, RecName, cmd, OptionIn, status, Encrypt,
        Param6_1, Param6_2, Message, RecSize, NumRecs;

    QStringList toFields() const;
    static CommandHeader fromFields(const QStringList& fields);
};

// Error numbers of the component, above the automation base. The first group
// is raised to the caller; the second comes as ErrorInfo.
namespace sockerr {
inline constexpr long ConnectFailed = vb::vbObjectError + 9001;
inline constexpr long BadArgument = vb::vbObjectError + 9002;
inline constexpr long UnknownHandle = vb::vbObjectError + 9003;
inline constexpr long NotLatin1 = vb::vbObjectError + 9004;
inline constexpr long FrameTooLarge = vb::vbObjectError + 9005;
inline constexpr long NotConnected = vb::vbObjectError + 9006;
inline constexpr long NoDescriptors = vb::vbObjectError + 9007;
inline constexpr long MalformedFrame = vb::vbObjectError + 9010;
inline constexpr long PeerClosed = vb::vbObjectError + 9011;
inline constexpr long SocketFault = vb::vbObjectError + 9012;
}  // namespace sockerr

}  // namespace zol
