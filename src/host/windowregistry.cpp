/*
 * Keeps one lazily built table that maps lower-cased form names to factories, and answers has,
 * create and set from it, so lookups ignore case. Building the table also installs two hooks: the
 * card opener of frmBegin and the document opener of KdBizService. Both therefore take effect on
 * the first registry call, not at program start. set can override or remove any entry, a built-in
 * one included.
 */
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
QWidget *newWindow(QWidget *parent)
{
    return new Form(parent);
}

QString keyOf(const QString &formName)
{
    // "FrmJSD", "frmjsd" and "FRMJSD" all give the key "frmjsd".
    return formName.toLower();
}

// The module's windows, one line each:
//     windows.insert(keyOf(QStringLiteral("frmJSD")), newWindow<frmJSD>);
QHash<QString, WindowRegistry::Factory> builtWindows()
{
    QHash<QString, WindowRegistry::Factory> windows;
    // insert replaces an existing key, so a later line with the same name wins.
    windows.insert(keyOf(QStringLiteral("frmCancelTJ")), newWindow<frmCancelTJ>);
    windows.insert(keyOf(QStringLiteral("frmEnd")), newWindow<frmEnd>);
    windows.insert(keyOf(QStringLiteral("frmQXJZ")), newWindow<frmQXJZ>);
    windows.insert(keyOf(QStringLiteral("frmVouchTJ")), newWindow<frmVouchTJ>);
    windows.insert(keyOf(QStringLiteral("frmVouch")), newWindow<frmVouch>);
    // The document list shows the type selection as it comes from here.
    windows.insert(keyOf(QStringLiteral("frmTypeSel")), [](QWidget *parent) -> QWidget * {
        auto *dialog = new frmTypeSel(parent);
        dialog->fillForVouchList();
        return dialog;
    });
    windows.insert(keyOf(QStringLiteral("frmVouchLr")), newWindow<frmVouchLr>);
    windows.insert(keyOf(QStringLiteral("frmJSD")), newWindow<frmJSD>);
    windows.insert(keyOf(QStringLiteral("frmFilter")), newWindow<frmFilter>);
    windows.insert(keyOf(QStringLiteral("FrmYSZLFX1")), newWindow<FrmYSZLFX1>);
    windows.insert(keyOf(QStringLiteral("FrmYSZLFX2")), newWindow<FrmYSZLFX2>);
    windows.insert(keyOf(QStringLiteral("FrmYSSKFX1")), newWindow<FrmYSSKFX1>);
    windows.insert(keyOf(QStringLiteral("FrmYSSKFX2")), newWindow<FrmYSSKFX2>);
    windows.insert(keyOf(QStringLiteral("FrmYSZZCX")), newWindow<FrmYSZZCX>);
    windows.insert(keyOf(QStringLiteral("FrmYSAYZZ")), newWindow<FrmYSAYZZ>);
    windows.insert(keyOf(QStringLiteral("frmAccParaSet")), newWindow<frmAccParaSet>);
    windows.insert(keyOf(QStringLiteral("frmbFilter")), newWindow<frmbFilter>);
    windows.insert(keyOf(QStringLiteral("frmKmset")), newWindow<frmKmset>);
    windows.insert(keyOf(QStringLiteral("frmVouchDesign")), newWindow<frmVouchDesign>);
    windows.insert(keyOf(QStringLiteral("frmYscys")), newWindow<frmYscys>);
    windows.insert(keyOf(QStringLiteral("frmYscyf")), newWindow<frmYscyf>);
    windows.insert(keyOf(QStringLiteral("frmBpre")), newWindow<frmBpre>);
    windows.insert(keyOf(QStringLiteral("frmAge")), newWindow<frmAge>);
    windows.insert(keyOf(QStringLiteral("frmBZ")), newWindow<frmBZ>);
    windows.insert(keyOf(QStringLiteral("frmHDSY")), newWindow<frmHDSY>);
    windows.insert(keyOf(QStringLiteral("frmRed")), newWindow<frmRed>);
    windows.insert(keyOf(QStringLiteral("frmPjFind")), newWindow<frmPjFind>);
    windows.insert(keyOf(QStringLiteral("frmBeginLr")), newWindow<frmBeginLr>);
    // The side effect runs once, when the table is first built.
    frmBegin::setCardOpener(OpenBeginCard);
    windows.insert(keyOf(QStringLiteral("FrmYSMXCX")), newWindow<FrmYSMXCX>);
    windows.insert(keyOf(QStringLiteral("FrmYSDZD1")), newWindow<FrmYSDZD1>);
    windows.insert(keyOf(QStringLiteral("FrmYSDZD2")), newWindow<FrmYSDZD2>);
    windows.insert(keyOf(QStringLiteral("FrmYEKMCX")), newWindow<FrmYEKMCX>);
    windows.insert(keyOf(QStringLiteral("FrmYEKMMXZ")), newWindow<FrmYEKMMXZ>);
    windows.insert(keyOf(QStringLiteral("FrmYSQKFX1")), newWindow<FrmYSQKFX1>);
    // The mixed spelling does not matter: the key is lower-cased like every other.
    windows.insert(keyOf(QStringLiteral("Frmysqkfx2")), newWindow<Frmysqkfx2>);
    windows.insert(keyOf(QStringLiteral("frmSkyc")), newWindow<frmSkyc>);
    windows.insert(keyOf(QStringLiteral("FrmYsSkYc2")), newWindow<FrmYsSkYc2>);
    windows.insert(keyOf(QStringLiteral("frmAlertTJ")), newWindow<frmAlertTJ>);
    windows.insert(keyOf(QStringLiteral("frmAlert")), newWindow<frmAlert>);
    windows.insert(keyOf(QStringLiteral("frmZdCX")), newWindow<frmZdCX>);
    windows.insert(keyOf(QStringLiteral("frmPZ")), newWindow<frmPZ>);
    windows.insert(keyOf(QStringLiteral("frmBoccur")), newWindow<frmBoccur>);
    windows.insert(keyOf(QStringLiteral("frmBback")), newWindow<frmBback>);
    windows.insert(keyOf(QStringLiteral("frmBfind")), newWindow<frmBfind>);
    KdBizService::setDocumentOpener([](QWidget *parent, const QString &side, const QString &type, const QString &number,
                                       const QString &dwCode) {
        // A fresh context is taken on each call, so the opener sees the session as it is at that
        // moment.
        EngineContext ctx = SessionEngineContext();
        return ShowVouchDocument(parent, ctx, side, type, number, dwCode);
    });
    return windows;
}

QHash<QString, WindowRegistry::Factory> &factories()
{
    // The function-local static is initialised once, on first use, which makes builtWindows run
    // only once.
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
    // An unlisted name gives nullptr without calling anything; a factory that throws passes its
    // exception to the caller.
    return factory == factories().constEnd() ? nullptr : (*factory)(parent);
}

void set(const QString &formName, Factory factory)
{
    // An empty std::function tests false and removes the entry, after which create returns nullptr
    // for that name, a built-in window included.
    if (factory)
        factories().insert(keyOf(formName), std::move(factory));
    else
        factories().remove(keyOf(formName));
}

} // namespace WindowRegistry
