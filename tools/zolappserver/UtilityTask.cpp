/*
 * Answers the ZUTL utility task directly. Logging settings are read from or stored in a
 * LoggingSettings per server. The load test counts what a send test delivers in a LoadTestCount,
 * or describes a receive test that the caller produces reply by reply. Each outcome is an
 * UtilityAnswer; an empty one means no reply is sent.
 */
#include "UtilityTask.h"

namespace zas {

namespace {

// Repeated and cut to length to fill each receive-test message.
const QString kPattern = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
// A settings text longer than this is refused.
constexpr qsizetype kMaxSettings = 1000;

UtilityReply reply(const QString& cmd, const QString& status, const QString& text)
{
    // transCount and recName stay null, so the connection's command count and the command's own
    // name are used.
    return UtilityReply{cmd, status, text, QString(), QString()};
}

UtilityAnswer one(const UtilityReply& r)
{
    UtilityAnswer a;
    a.replies.append(r);
    return a;
}

// A whole number of at most six digits; -1 otherwise.
qint64 sixDigits(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    // The length is checked after trimming, and the sign test refuses negatives. " 123456" gives
    // 123456, while "1234567" and "-5" give -1.
    return ok && text.trimmed().size() <= 6 && n >= 0 ? n : -1;
}

}  // namespace

QString LoggingSettings::Default()
{
    // Seventeen characters of ZASLOG01 and spaces, then four blocks of 1 + 9 + 1 + 2 + 7 = 20
    // characters. Only the second block has Y in its first and eleventh places. 17 + 80 = 97,
    // padded to 100.
    QString text = QStringLiteral("ZASLOG01").leftJustified(17);
    for (int row = 1; row <= 4; ++row) {
        const bool debug = row == 2;
        text += (debug ? QStringLiteral("Y") : QStringLiteral("N")) + QString(9, QLatin1Char('N')) +
                (debug ? QStringLiteral("Y") : QStringLiteral("N")) + QStringLiteral("NN") +
                QString(7, QLatin1Char(' '));
    }
    return text.leftJustified(100);
}

// A server never set reads the default, built afresh on each call.
QString LoggingSettings::text(const QString& server) const { return m_texts.value(server, Default()); }

bool IsUtilityTask(const zol::CommandHeader& h) { return h.Task_App == QLatin1String("ZUTL"); }

QString ReceiveTestDoneText()
{
    return QStringLiteral("Receive test done");
}

UtilityAnswer AnswerUtility(const zol::CommandHeader& h, const QString& server, LoggingSettings& settings,
                            LoadTestCount& count)
{
    if (h.Task_Module == QLatin1String("LOGGING") && h.Task_Task == QLatin1String("SETTINGS")) {
        if (h.OptionIn == QLatin1String("01"))
            return one(reply(h.cmd, QStringLiteral("03"), settings.text(server)));
        if (h.OptionIn == QLatin1String("02")) {
            // 97 is the default text's length before its padding; anything above kMaxSettings is
            // refused too.
            if (h.Message.size() < 97 || h.Message.size() > kMaxSettings)
                return one(reply(h.cmd, QStringLiteral("04"),
                                 QStringLiteral("Logging settings must be 97 to %1 characters").arg(kMaxSettings)));
            settings.SetText(server, h.Message);
            return one(reply(h.cmd, QStringLiteral("03"), QStringLiteral("Logging settings saved")));
        }
        return one(reply(h.cmd, QStringLiteral("04"), QStringLiteral("Unknown logging option")));
    }
    if (h.Task_Module != QLatin1String("LOADTEST") || h.Task_Task != QLatin1String("TEST"))
        return one(reply(h.cmd, QStringLiteral("04"), QStringLiteral("No such utility task")));

    if (h.cmd == QLatin1String("01")) {
        // Start, data and end of a send test; only the end is answered, with
        // what arrived in between.
        if (h.status == QLatin1String("01")) {
            // A start resets the count and, like each data message, gets no reply.
            count = {};
            return {};
        }
        if (h.status == QLatin1String("02")) {
            ++count.transactions;
            count.bytes += h.Message.size();
            return {};
        }
        if (h.status == QLatin1String("03")) {
            UtilityReply r = reply(h.cmd, QStringLiteral("03"), QStringLiteral("Load test done"));
            r.transCount = QString::number(count.transactions);
            // The byte total is zero-padded to twelve digits: 4500 bytes gives 000000004500.
            r.recName = QStringLiteral("%1").arg(count.bytes, 12, 10, QLatin1Char('0'));
            count = {};
            return one(r);
        }
        return one(reply(h.cmd, QStringLiteral("04"), QStringLiteral("Unknown load-test status")));
    }
    if (h.cmd == QLatin1String("02")) {
        // A receive test: Param6_2 messages of Param6_1 characters each.
        const qint64 bytes = sixDigits(h.Param6_1);
        const qint64 messages = sixDigits(h.Param6_2);
        // Each limit applies, and so does their product: 8000-byte messages pass up to 500 of
        // them, as 8000 × 500 = 4000000.
        if (bytes < 1 || bytes > kMaxTestBytes || messages < 1 || messages > kMaxTestMessages ||
            bytes * messages > kMaxTestTotal)
            return one(reply(h.cmd, QStringLiteral("04"), QStringLiteral("Receive test out of limits")));
        UtilityAnswer out;
        // For 40 bytes, two copies of the 36-character pattern (72) are cut to 40, ending in 0123.
        out.receive = {h.cmd, kPattern.repeated(bytes / kPattern.size() + 1).left(bytes), messages};
        return out;
    }
    return one(reply(h.cmd, QStringLiteral("04"), QStringLiteral("Unknown load-test command")));
}

}  // namespace zas
