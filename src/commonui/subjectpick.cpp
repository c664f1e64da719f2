#include "commonui/subjectpick.h"

#include "common/sessioncontext.h"
#include "common/values.h"
#include "platform/controls/subjectref.h"

QString PickSubject(QWidget *parent, const QString &fieldText)
{
    KdSubjRef dialog(parent);
    ZzRefResult result;
    dialog.SetPubFun(goPubFun);
    dialog.SetLogin(gSession.oDB.get());
    dialog.Prepare();
    result.vStartValue = GetCodePart(fieldText);
    dialog.PutResult(result);
    dialog.Show();
    dialog.GetResult(result);
    return result.bChosen ? result.cSubjCode : QString();
}
