#pragma once
// The About and diagnostics window. It is loaded hidden the first time the
// console builds its status bar (the year picture box lives on it) and is
// never shown by this program. Its load step sets the title from the
// package file and asks the session server for the user's security list;
// SaveUserInfoToFile writes the support-information file that a screen
// recording carries.

#include <QLabel>
#include <QList>
#include <QString>
#include <map>

#include "platform/controls/Forms.h"
#include "platform/runtime/Runtime.h"

namespace zol {
class PictureBox;
}

class frmAbout : public zol::FormBase {
    Q_OBJECT
public:
    frmAbout();

    // The control collection's add for a picture box: a new picture box of
    // that name on this window, alive until the window is unloaded. Error
    // 727 when a control of that name (in any case) is there already.
    zol::PictureBox& AddPictureBox(const QString& name);

    // Writes the support-information file: the error component's session
    // values, the information captions, the package version and description
    // and the user-security rows, closed by an end marker; single-byte text
    // with CR LF line ends. Replaces an existing file; creates no folder.
    // Never raises: a file that cannot be written is simply not written.
    void SaveUserInfoToFile(const QString& strFile);

    // The text of a section of the package file: the lines after the first
    // line that names the section (in any letter case) up to a line starting
    // with "$". Empty when the file or the section is missing.
    static QString GetFieldFromPackage(const QString& strFileName, const QString& strFieldName);
    // The user's package file: the data folder's Updates/package.txt.
    static QString PackageFile();

    // One user-security line as a 123-character row of the support texts.
    static QString UsersecRow(const QString& line);

    // The information labels, by index (3, 4, 5, 6, 9, 10, 11, 13, 14 on
    // the first tab; 0, 1, 2, 8 on the window).
    std::map<int, QLabel*> lblabout;
    // The user-security lines, 1 to n sorted ascending; entry 0 is not a line.
    vb::VbArray<QString> strUsersecLines;

protected:
    void Form_Load() override;

private:
    // Asks the session server for the user-security list, with every other
    // window disabled under the hourglass.
    void LoadUsersec(bool booRefresh);

    bool m_loadingUsersec = false;
};
