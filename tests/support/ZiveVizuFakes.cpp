/*
 * Implements the scripted error-dialog user and error reports. Each answer takes the next queued
 * reply, or a default when the queue is empty. Each install function moves a fresh object into its
 * seam and returns a reference to it, so a test scripts it after installing.
 */
#include "support/ZiveVizuFakes.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace modZiveVizu {

void ScriptedErrorDialog::Answer(frmZIVEVIZU& dialog)
{
    ++answered;
    Reply r = m_replies.isEmpty() ? Reply{} : m_replies.takeFirst();
    if (r.whileOpen)
        r.whileOpen(dialog);
    // If whileOpen already closed the dialog, nothing is typed or scheduled and the base Answer is
    // not reached.
    if (!dialog.isVisible())
        return;
    if (r.comment)
        dialog.Text1->setPlainText(*r.comment);
    QPointer<frmZIVEVIZU> d(&dialog);
    // Both timers are parented to the dialog and check the QPointer first, so a dialog already
    // closed or destroyed is not clicked.
    QTimer::singleShot(r.afterMs, &dialog, [d, button = r.button] {
        if (d && d->isVisible())
            (button == Break ? d->nsCtrlMore : d->nsCtrlContinue)->click();
    });
    QTimer::singleShot(10000, &dialog, [d] {
        if (d && d->isVisible())
            d->nsCtrlContinue->click();
    });
    ErrorDialogUser::Answer(dialog);
}

ScriptedErrorDialog& scriptErrorDialog()
{
    auto owned = std::make_unique<ScriptedErrorDialog>();
    auto* p = owned.get();
    errorDialogUserSeam.set(std::move(owned));
    return *p;
}

TrapAnswer ScriptedErrorReports::ShowError()
{
    shown.append(fsErrors[0]);
    if (whileOpen)
        whileOpen();
    return m_answers.isEmpty() ? TrapAnswer(fsCONTINUE) : m_answers.takeFirst();
}

ScriptedErrorReports& scriptErrorReports()
{
    auto owned = std::make_unique<ScriptedErrorReports>();
    auto* p = owned.get();
    errorReportsSeam.set(std::move(owned));
    return *p;
}

}  // namespace modZiveVizu
