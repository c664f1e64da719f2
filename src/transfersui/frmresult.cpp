/*
 * Shows the pairs of an automatic red offset, each red row above its blue row. On OK it books each
 * pair as its own Offset built from the common fields, and it counts bookings and failures for the
 * caller to read through ran(), posted() and failed(). Print sends the grid to the report printer
 * under a red offset caption.
 */
#include "transfersui/frmresult.h"

#include "common/dates.h"
#include "common/sessioncontext.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "kit/kderror.h"
#include "platform/controls/supergrid.h"
#include "print/printreport.h"
#include "transfersui/offsetframe.h"
#include "vouchersui/makevoucherui.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using OffsetFrame::money;

namespace {

const QColor kResultRed(255, 0, 0);
const QColor kDarkBlue(0, 0, 192);
// The report table that print passes to PrintReport.
constexpr int kPrintTable = 30;

} // namespace

frmResult::frmResult(const QVector<RedOffset::Pair> &pairs, const RedOffset::Offset &common, QWidget *parent)
    : QDialog(parent), m_pairs(pairs), m_common(common)
{
    setObjectName(QStringLiteral("frmResult"));
    setWindowTitle(QStringLiteral("红票对冲结果"));
    setProperty("HelpContextID", OffsetFrame::receivables() ? 34006003 : 35005003);

    SuperGrid1 = OffsetFrame::newListGrid(this, QStringLiteral("^票据方向|^单据类型|^单据编号|^产品名称|^对冲金额"),
                                          {1000, 1400, 1500, 0, 1500});
    SuperGrid1->SetColAlignment(ColAmount, 7);
    SuperGrid1->SetReadOnly(true);
    // Two rows a pair, red above blue, a blank row between pairs.
    SuperGrid1->SetRows(int(pairs.size()) * 3);
    // Example: with two pairs, SetRows(6) gives header row 0, the first pair in rows 1 and 2, a
    // blank row 3, and the second pair in rows 4 and 5. Both rows of a pair show its amount, with
    // an empty product cell.
    for (int i = 0; i < pairs.size(); ++i) {
        const RedOffset::Pair &p = pairs.at(i);
        const int red = i * 3 + 1, blue = red + 1;
        const QString amount = money(p.amount);
        const QStringList redCells{QStringLiteral("红票"), p.red.typeName, p.red.id, QString(), amount};
        const QStringList blueCells{QStringLiteral("正票"), p.blueTypeName, p.blueId, QString(), amount};
        for (int c = 0; c < Cols; ++c) {
            SuperGrid1->SetTextMatrix(red, c, redCells.at(c));
            SuperGrid1->SetCellForeColor(red, c, kResultRed);
            SuperGrid1->SetTextMatrix(blue, c, blueCells.at(c));
            SuperGrid1->SetCellForeColor(blue, c, kDarkBlue);
        }
    }

    cmdOk = OffsetFrame::newButton(this, QStringLiteral("cmdOk"), QStringLiteral("确认"));
    cmdPrint = OffsetFrame::newButton(this, QStringLiteral("cmdPrint"), QStringLiteral("打印"));
    cmdCancel = OffsetFrame::newButton(this, QStringLiteral("cmdCancel"), QStringLiteral("取消"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SuperGrid1, 1);
    layout->addLayout(OffsetFrame::footButtons(cmdPrint, cmdOk, cmdCancel));
    resize(560, 380);

    connect(cmdOk, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { ok(); }); });
    connect(cmdPrint, &QPushButton::clicked, this, &frmResult::print);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(cmdOk, cmdCancel);
    setTabOrder(cmdCancel, cmdPrint);
    setTabOrder(cmdPrint, SuperGrid1);
    cmdOk->setFocus();
}

void frmResult::ok()
{
    // Set before any booking, so the caller sees that OK ran even if every pair fails.
    m_ran = true;
    for (const RedOffset::Pair &p : std::as_const(m_pairs)) {
        RedOffset::Offset o = m_common;
        o.reds = {p.red};
        o.redAmounts = {p.amount};
        // The blue side carries only its type, type name and id. Both sides book the same amount.
        RedOffset::OpenDoc blue;
        blue.type = p.blueType;
        blue.typeName = p.blueTypeName;
        blue.id = p.blueId;
        o.blues = {blue};
        o.blueAmounts = {p.amount};
        EngineContext ctx = SessionEngineContext();
        RedOffset::Result r;
        try {
            r = RedOffset::Post(ctx, o);
        } catch (const KdError &e) {
            ctx.messages.add(e.description(), MsgStyle::Stop);
        }
        ShowMessages(ctx.messages);
        if (r.cancelNo.isEmpty()) {
            ++m_failed;
            ShowMsg(QStringLiteral("红票对冲记账失败！"), MsgStyle::Information);
            continue;
        }
        ++m_posted;
        // A voucher is made only for a booked pair that needs one, and only when the reply is 6.
        if (r.voucherNeeded && ShowMsg(QStringLiteral("是否立即制单"), MsgStyle::Question) == 6)
            MakeVoucherNowUi(QStringLiteral("9N"), r.cancelNo);
    }
    // Closes whatever the outcome; the counts tell the caller what was booked.
    accept();
}

void frmResult::print()
{
    // The caption and date are held in the global print caption, so they are set before each
    // print.
    gPrnCaption.Caption = QStringLiteral("红票对冲");
    gPrnCaption.sDate = NormalizeDate(gSession.dLoginDate, false);
    PrintReport(this, SuperGrid1, kPrintTable, PrintPrint, 1, 0);
}
