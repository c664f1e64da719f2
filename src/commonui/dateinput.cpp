/*
 * Turns typed input into the single shown date form and, when asked, shows the problem
 * NormalizedDateText reported.
 */
#include "commonui/dateinput.h"

#include "common/dates.h"
#include "commonui/msgbox.h"

QString NormalizeDate(const QVariant &value, bool showMessage)
{
    QString problem;
    const QString text = NormalizedDateText(value, &problem);
    if (showMessage && !problem.isEmpty())
        ShowMsg(problem == QStringLiteral("日期非法!") ? GetResStr(problem, 5555) : problem, MsgStyle::Stop);
    return text.isEmpty() ? text : ShownDateText(TypedDate(text));
}
