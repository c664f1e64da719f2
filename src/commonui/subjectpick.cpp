/*
 * Opens modal reference dialogs and a calendar, and hands back what the user chose. Each reference
 * dialog gets the shared public functions and the session's database. It is seeded through a
 * ZzRefResult start value, shown, and read back into that same result, whose bChosen flag decides
 * between the chosen code and an empty string.
 */
#include "commonui/subjectpick.h"

#include "common/sessioncontext.h"
#include "common/values.h"
#include "platform/controls/kdcalendar.h"
#include "platform/controls/subjectref.h"

#include <QLineEdit>

QString PickSubject(QWidget *parent, const QString &fieldText)
{
    KdSubjRef dialog(parent);
    ZzRefResult result;
    dialog.SetPubFun(goPubFun);
    dialog.SetLogin(gSession.oDB.get());
    dialog.Prepare();
    // Only the part of the text that GetCodePart returns seeds the dialog, not the whole field
    // text.
    result.vStartValue = GetCodePart(fieldText);
    dialog.PutResult(result);
    dialog.Show();
    dialog.GetResult(result);
    return result.bChosen ? result.cSubjCode : QString();
}

QString PickItem(QWidget *parent, const QString &itemClass)
{
    KdItemRef dialog(parent);
    ZzRefResult result;
    result.vStartValue = itemClass;
    dialog.SetLogin(gSession.oDB.get());
    dialog.SetPubFun(goPubFun);
    dialog.PutResult(result);
    dialog.Show();
    dialog.GetResult(result);
    return result.bChosen ? result.cItemCode : QString();
}

void PickDate(QLineEdit *field)
{
    KdCalendar calendar(field->window());
    calendar.SetCaption(QStringLiteral("日历参照"));
    calendar.SetStartDate(field->text());
    const QString chosen = calendar.ShowDate(field);
    // An empty return means the calendar was closed without a date, so the field keeps the text it
    // had.
    if (!chosen.isEmpty())
        field->setText(chosen);
    field->setFocus();
}
