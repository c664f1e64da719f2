#include "queriesui/documentviewer.h"

#include "common/enginecontext.h"
#include "documents/documentkinds.h"
#include "platform/modalseam.h"
#include "queriesui/frmvouchch.h"
#include "settlementui/frmjsdcx.h"

bool ShowVouchDocument(QWidget *parent, EngineContext &ctx, const QString &side, const QString &type,
                       const QString &number, const QString &dwCode)
{
    Q_UNUSED(ctx)
    if (type.isEmpty() || number.isEmpty())
        return false;
    if (type == QLatin1String("48") || type == QLatin1String("49")) {
        frmJSDcx view(parent);
        view.cRPFlag = type;
        view.cCurCustFor = number;
        view.cDwCode = dwCode;
        if (!view.Form_Load())
            return false;
        ModalSeam::execDialog(&view);
        return true;
    }
    if (!DocumentKindOf(type).isValid())
        return false;
    frmVouchch view(parent);
    view.cTypeName = type;
    view.cVouchNo = number;
    view.cDwCode = dwCode;
    // The normal direction of the side; the view reads the document's own flag.
    view.cVouchDir = side == QLatin1String("AR") ? QStringLiteral("借") : QStringLiteral("贷");
    if (!view.Form_Load())
        return false;
    ModalSeam::execDialog(&view);
    return true;
}
