#pragma once
// The record types that the session server's type library declares: they
// travel between the program and the server, on their own or inside keyed
// sets (QVariant::fromValue(record)).

#include <QMetaType>
#include <QString>

namespace DEDaru {

// One settings entry: keyed by user, application, module, section and key.
struct udtSettingsEntry {
    QString UserID;
    QString AppID;
    QString ModID;
    QString Section;
    QString Key;
    QString Value;
    QString Desc;

    bool operator==(const udtSettingsEntry&) const = default;
};

// One selection condition of a master-file extract.
struct udtSelection {
    QString FieldName;
    QString SelectValue;
    qint32 PosInField = 0;
    qint32 Length = 0;
    QString Format;
    bool EqualToValue = false;

    bool operator==(const udtSelection&) const = default;
};

// How a master-file row is turned into display text: four groups of field,
// start, length, delimiter and format. A group with an empty field is unused.
struct udtListDisplay {
    QString FieldName1;
    qint32 Start1 = 0;
    qint32 Len1 = 0;
    QString Delimiter1;
    QString Format1;
    QString FieldName2;
    qint32 Start2 = 0;
    qint32 Len2 = 0;
    QString Delimiter2;
    QString Format2;
    QString FieldName3;
    qint32 Start3 = 0;
    qint32 Len3 = 0;
    QString Delimiter3;
    QString Format3;
    QString FieldName4;
    qint32 Start4 = 0;
    qint32 Len4 = 0;
    QString Delimiter4;
    QString Format4;

    bool operator==(const udtListDisplay&) const = default;
};

// One entry of the user-security list: its id and its parameter text.
struct UsersecItem {
    QString Program;
    QString parms;

    bool operator==(const UsersecItem&) const = default;
};

}  // namespace DEDaru

Q_DECLARE_METATYPE(DEDaru::udtSettingsEntry)
Q_DECLARE_METATYPE(DEDaru::udtSelection)
Q_DECLARE_METATYPE(DEDaru::udtListDisplay)
Q_DECLARE_METATYPE(DEDaru::UsersecItem)
