/*
 * Converts the reply header and the command header to and from ordered lists of texts, using
 * tables of member pointers whose order is the wire order. field() reaches a reply field by its
 * position from 1. toFields walks a table to build the list. fromFields fills a default record
 * from the front of a list, so fields past the list's end stay empty and extra items are ignored.
 * A member added to either struct must also be added to its table, at its wire position.
 */
#include "protocol/MessageHeaders.h"

#include <iterator>

namespace zol {

namespace {
using HeaderField = QString udtMessageHeader::*;
// Entry i is the field at wire position i + 1, and the array is sized by FieldCount.
constexpr HeaderField kReplyFields[udtMessageHeader::FieldCount] = {
    &udtMessageHeader::strVersion,    &udtMessageHeader::strTaskApp,      &udtMessageHeader::strTaskModule,
    &udtMessageHeader::strUserID,     &udtMessageHeader::strTaskTask,     &udtMessageHeader::strCmd,
    &udtMessageHeader::strOpt,        &udtMessageHeader::strStatus,       &udtMessageHeader::strEncrypt,
    &udtMessageHeader::strDatabase,   &udtMessageHeader::strParam6_1,     &udtMessageHeader::strParam6_2,
    &udtMessageHeader::strServerID,   &udtMessageHeader::strConnectionID, &udtMessageHeader::strDate,
    &udtMessageHeader::strTime,       &udtMessageHeader::strTransCount,   &udtMessageHeader::strMsgLength,
    &udtMessageHeader::strSequence,   &udtMessageHeader::strRecSize,      &udtMessageHeader::strNumRecs,
    &udtMessageHeader::strReserved,   &udtMessageHeader::strRecName};

using CommandField = QString CommandHeader::*;
// Member for member the same order as CommandFieldNames in the wire codec: 14 entries, as
// CommandFieldCount requires.
constexpr CommandField kCommandFields[] = {
    &CommandHeader::Task_App, &CommandHeader::Task_Module, &CommandHeader::Task_Task, &CommandHeader::Database,
    &CommandHeader::RecName,  &CommandHeader::cmd,         &CommandHeader::OptionIn,  &CommandHeader::status,
    &CommandHeader::Encrypt,  &CommandHeader::Param6_1,    &CommandHeader::Param6_2,  &CommandHeader::Message,
    &CommandHeader::RecSize,  &CommandHeader::NumRecs};
}  // namespace

QString& udtMessageHeader::field(int position)
{
    Q_ASSERT(position >= 1 && position <= FieldCount);
    // Position 1 is index 0, so field(6) returns strCmd.
    return this->*kReplyFields[position - 1];
}

const QString& udtMessageHeader::field(int position) const
{
    Q_ASSERT(position >= 1 && position <= FieldCount);
    return this->*kReplyFields[position - 1];
}

QStringList udtMessageHeader::toFields() const
{
    QStringList out;
    out.reserve(FieldCount);
    for (HeaderField f : kReplyFields)
        out.append(this->*f);
    return out;
}

udtMessageHeader udtMessageHeader::fromFields(const QStringList& fields)
{
    udtMessageHeader h;
    // Stops at the shorter of the two. A 24-item reply list (header plus reply text) fills all 23
    // fields and drops the text. A 5-item list fills strVersion to strTaskTask and leaves the rest
    // empty.
    for (int i = 0; i < FieldCount && i < fields.size(); ++i)
        h.*kReplyFields[i] = fields[i];
    return h;
}

QStringList CommandHeader::toFields() const
{
    QStringList out;
    out.reserve(int(std::size(kCommandFields)));
    for (CommandField f : kCommandFields)
        out.append(this->*f);
    return out;
}

CommandHeader CommandHeader::fromFields(const QStringList& fields)
{
    CommandHeader h;
    for (int i = 0; i < int(std::size(kCommandFields)) && i < fields.size(); ++i)
        h.*kCommandFields[i] = fields[i];
    return h;
}

}  // namespace zol
