#pragma once
// The utility task "ZUTL" of the stand-in: the logging settings of each
// server ("LOGGING"/"SETTINGS") and the load test ("LOADTEST"/"TEST").
// Answered here instead of from the script (docs/zolappserver.md).

#include <QHash>
#include <QList>
#include <QString>

#include "protocol/MessageHeaders.h"

namespace zas {

struct UtilityReply {
    QString cmd;
    QString status;
    QString text;
    QString transCount;  // null: the connection's command count
    QString recName;     // null: the command's own
};

// The logging-settings text of each server, kept for the run.
class LoggingSettings {
public:
    QString text(const QString& server) const;
    void SetText(const QString& server, const QString& text) { m_texts.insert(server, text); }
    // Positions 1-17 the server's own, then four 20-character blocks of ten
    // levels and three locations ("Y"/"N"): DEBUG level 1 to Database.
    static QString Default();

private:
    QHash<QString, QString> m_texts;
};

// What one connection's load test has received so far.
struct LoadTestCount {
    qint64 transactions = 0;
    qint64 bytes = 0;
};

// The limits of a receive test, as the console's own checks set them.
inline constexpr qint64 kMaxTestMessages = 10000;
inline constexpr qint64 kMaxTestBytes = 8000;
inline constexpr qint64 kMaxTestTotal = 4000000;

// A receive test's replies: `messages` status-02 replies of `text`, then
// one of status 03 with ReceiveTestDoneText(). Made one by one as the
// client takes them, never all at once.
struct ReceiveTest {
    QString cmd;
    QString text;
    qint64 messages = 0;  // 0: no receive test
};

QString ReceiveTestDoneText();

struct UtilityAnswer {
    QList<UtilityReply> replies;
    ReceiveTest receive;  // after the replies
};

bool IsUtilityTask(const zol::CommandHeader& h);
UtilityAnswer AnswerUtility(const zol::CommandHeader& h, const QString& server, LoggingSettings& settings,
                            LoadTestCount& count);

}  // namespace zas
