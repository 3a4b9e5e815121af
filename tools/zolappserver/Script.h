#pragma once
// The stand-in's answers to commands, read from a JSON script
// (docs/zolappserver.md) or taken from the built-in demo script.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "protocol/MessageHeaders.h"

namespace zas {

struct Step {
    enum Kind { Reply, Data, Stress, Chain, Close, Silence };
    Kind kind = Reply;
    int delayMs = 0;
    // Reply
    QString cmd;  // empty: the command's own code
    QString status, text, recSize, numRecs;
    // Data: 01 start, 02 records (perReply a frame), 03 closing
    int dataRecSize = 0;
    QStringList records;
    int perReply = 0;  // 0: all records in one 02 reply
    QString startText, closingText;
    // Chain: the first step now, each further one on a "Continue"
    QList<Step> chain;
};

struct Rule {
    QList<QPair<int, QString>> fields;  // command field index, exact text
    QString messagePrefix;
    bool hasPrefix = false;
    QList<Step> steps;
    bool matches(const zol::CommandHeader& h) const;
};

struct Script {
    QList<Rule> rules;
    QList<Step> fallback;
    bool hasFallback = false;
    int closeAfterFrames = 0;  // 0: never

    // The steps that answer a command; nullptr when nothing does.
    const QList<Step>* answer(const zol::CommandHeader& h) const;

    // Empty error text on success.
    static Script Parse(const QByteArray& json, QString& error);
    static Script Default();
    static const char* DefaultJson();
};

}  // namespace zas
