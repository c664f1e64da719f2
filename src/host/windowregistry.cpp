#include "host/windowregistry.h"

#include "analysisui/frmysskfx1.h"
#include "analysisui/frmysskfx2.h"
#include "analysisui/frmyszlfx1.h"
#include "analysisui/frmyszlfx2.h"
#include "analysisui/frmalert.h"
#include "analysisui/frmalerttj.h"
#include "analysisui/frmskyc.h"
#include "analysisui/frmysqkfx1.h"
#include "analysisui/frmysqkfx2.h"
#include "analysisui/frmysskyc2.h"
#include "ledgerui/canceldialogs.h"
#include "ledgerui/monthenddialogs.h"
#include "documentsui/frmtypesel.h"
#include "documentsui/frmvouch.h"
#include "documentsui/frmvouchlr.h"
#include "documentsui/frmvouchtj.h"
#include "settlementui/frmfilter.h"
#include "settlementui/frmjsd.h"
#include "reportsui/balancetablewindow.h"
#include "openingui/frmbegin.h"
#include "openingui/frmbeginlr.h"
#include "openingui/frmbfilter.h"
#include "settingsui/frmaccparaset.h"
#include "settingsui/frmkmset.h"
#include "settingsui/frmvouchdesign.h"
#include "notesui/frmpjfind.h"
#include "notesui/frmpjsign.h"
#include "platform/kdbizservice.h"
#include "queriesui/documentviewer.h"
#include "commonui/sessionengine.h"
#include "transfersui/frmhdsy.h"
#include "transfersui/frmyscys.h"
#include "transfersui/frmred.h"
#include "transfersui/frmyscyf.h"
#include "transfersui/frmbpre.h"
#include "transfersui/frmbz.h"
#include "transfersui/frmbback.h"
#include "transfersui/frmbfind.h"
#include "transfersui/frmboccur.h"
#include "reportsui/detailledgerwindow.h"
#include "reportsui/generalledgerwindow.h"
#include "reportsui/statementwindow.h"
#include "reportsui/subjectledgerwindows.h"
#include "workbenchui/frmpz.h"
#include "workbenchui/frmzdcx.h"

#include <QHash>
#include <QWidget>

namespace {

template <typename Form>
QWidget *make(QWidget *parent)
{
    return new Form(parent);
}

QString keyOf(const QString &formName)
{
    return formName.toLower();
}

// The module's windows, one line each:
//     windows.insert(keyOf(QStringLiteral("frmJSD")), make<frmJSD>);
QHash<QString, WindowRegistry::Factory> builtWindows()
{
    QHash<QString, WindowRegistry::Factory> windows;
    windows.insert(keyOf(QStringLiteral("frmCancelTJ")), make<frmCancelTJ>);
    windows.insert(keyOf(QStringLiteral("frmEnd")), make<frmEnd>);
    windows.insert(keyOf(QStringLiteral("frmQXJZ")), make<frmQXJZ>);
    windows.insert(keyOf(QStringLiteral("frmVouchTJ")), make<frmVouchTJ>);
    windows.insert(keyOf(QStringLiteral("frmVouch")), make<frmVouch>);
    // The document list shows the type selection as it comes from here.
    windows.insert(keyOf(QStringLiteral("frmTypeSel")), [](QWidget *parent) -> QWidget * {
        auto *dialog = new frmTypeSel(parent);
        dialog->fillForVouchList();
        return dialog;
    });
    windows.insert(keyOf(QStringLiteral("frmVouchLr")), make<frmVouchLr>);
    windows.insert(keyOf(QStringLiteral("frmJSD")), make<frmJSD>);
    windows.insert(keyOf(QStringLiteral("frmFilter")), make<frmFilter>);
    windows.insert(keyOf(QStringLiteral("FrmYSZLFX1")), make<FrmYSZLFX1>);
    windows.insert(keyOf(QStringLiteral("FrmYSZLFX2")), make<FrmYSZLFX2>);
    windows.insert(keyOf(QStringLiteral("FrmYSSKFX1")), make<FrmYSSKFX1>);
    windows.insert(keyOf(QStringLiteral("FrmYSSKFX2")), make<FrmYSSKFX2>);
    windows.insert(keyOf(QStringLiteral("FrmYSZZCX")), make<FrmYSZZCX>);
    windows.insert(keyOf(QStringLiteral("FrmYSAYZZ")), make<FrmYSAYZZ>);
    windows.insert(keyOf(QStringLiteral("frmAccParaSet")), make<frmAccParaSet>);
    windows.insert(keyOf(QStringLiteral("frmbFilter")), make<frmbFilter>);
    windows.insert(keyOf(QStringLiteral("frmKmset")), make<frmKmset>);
    windows.insert(keyOf(QStringLiteral("frmVouchDesign")), make<frmVouchDesign>);
    windows.insert(keyOf(QStringLiteral("frmYscys")), make<frmYscys>);
    windows.insert(keyOf(QStringLiteral("frmYscyf")), make<frmYscyf>);
    windows.insert(keyOf(QStringLiteral("frmBpre")), make<frmBpre>);
    windows.insert(keyOf(QStringLiteral("frmAge")), make<frmAge>);
    windows.insert(keyOf(QStringLiteral("frmBZ")), make<frmBZ>);
    windows.insert(keyOf(QStringLiteral("frmHDSY")), make<frmHDSY>);
    windows.insert(keyOf(QStringLiteral("frmRed")), make<frmRed>);
    windows.insert(keyOf(QStringLiteral("frmPjFind")), make<frmPjFind>);
    windows.insert(keyOf(QStringLiteral("frmBeginLr")), make<frmBeginLr>);
    frmBegin::setCardOpener(OpenBeginCard);
    windows.insert(keyOf(QStringLiteral("FrmYSMXCX")), make<FrmYSMXCX>);
    windows.insert(keyOf(QStringLiteral("FrmYSDZD1")), make<FrmYSDZD1>);
    windows.insert(keyOf(QStringLiteral("FrmYSDZD2")), make<FrmYSDZD2>);
    windows.insert(keyOf(QStringLiteral("FrmYEKMCX")), make<FrmYEKMCX>);
    windows.insert(keyOf(QStringLiteral("FrmYEKMMXZ")), make<FrmYEKMMXZ>);
    windows.insert(keyOf(QStringLiteral("FrmYSQKFX1")), make<FrmYSQKFX1>);
    windows.insert(keyOf(QStringLiteral("Frmysqkfx2")), make<Frmysqkfx2>);
    windows.insert(keyOf(QStringLiteral("frmSkyc")), make<frmSkyc>);
    windows.insert(keyOf(QStringLiteral("FrmYsSkYc2")), make<FrmYsSkYc2>);
    windows.insert(keyOf(QStringLiteral("frmAlertTJ")), make<frmAlertTJ>);
    windows.insert(keyOf(QStringLiteral("frmAlert")), make<frmAlert>);
    windows.insert(keyOf(QStringLiteral("frmZdCX")), make<frmZdCX>);
    windows.insert(keyOf(QStringLiteral("frmPZ")), make<frmPZ>);
    windows.insert(keyOf(QStringLiteral("frmBoccur")), make<frmBoccur>);
    windows.insert(keyOf(QStringLiteral("frmBback")), make<frmBback>);
    windows.insert(keyOf(QStringLiteral("frmBfind")), make<frmBfind>);
    KdBizService::setDocumentOpener([](QWidget *parent, const QString &side, const QString &type, const QString &number,
                                       const QString &dwCode) {
        EngineContext ctx = SessionEngineContext();
        return ShowVouchDocument(parent, ctx, side, type, number, dwCode);
    });
    return windows;
}

QHash<QString, WindowRegistry::Factory> &factories()
{
    static QHash<QString, WindowRegistry::Factory> table = builtWindows();
    return table;
}

} // namespace

namespace WindowRegistry {

bool has(const QString &formName)
{
    return factories().contains(keyOf(formName));
}

QWidget *create(const QString &formName, QWidget *parent)
{
    const auto factory = factories().constFind(keyOf(formName));
    return factory == factories().constEnd() ? nullptr : (*factory)(parent);
}

void set(const QString &formName, Factory factory)
{
    if (factory)
        factories().insert(keyOf(formName), std::move(factory));
    else
        factories().remove(keyOf(formName));
}

} // namespace WindowRegistry
