/*
 * Prints or previews three-column ledger books for the counterparties under one or all control
 * subjects. load() fills the subject, month and book-format lists for the side in CusorSup. The
 * Print and Preview buttons reach run(), which turns the typed counterparty range into codes and
 * calls PrintLedgerBooks. PrintLedgerBooks walks the chosen subjects and their counterparties and
 * passes each one to printLedger. printLedger fills the hidden grid with that ledger's rows and
 * sends it to PrintReport. Across one run they share m_lastPageHeld and the FirstPrint, PageRows,
 * StartPage and LastPageCut fields of RTPrn1.
 */
#include "reportsui/zbprint.h"

#include "common/archivelookups.h"
#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "kit/zzpubfun.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/headerctl.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"
#include "print/printreport.h"
#include "reports/bookprint.h"
#include "reports/reportservices.h"
#include "reportsui/bookformat.h"
#include "reportsui/queryitemsui.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kNoData = QStringLiteral("没有可打印的数据！");

// The code is the text before the first space of a list entry, trimmed. An entry with no space is
// returned whole.
QString codeOfEntry(const QString &entry) { return entry.section(QLatin1Char(' '), 0, 0).trimmed(); }

// A subject's own book format, "" when the general ledger names none.
QString subjectFormat(const EngineContext &ctx, const QString &code)
{
    // Without a pubFun every subject gets the empty result, so under optStyle3 its format can
    // match only an empty format name.
    return ctx.pubFun ? ctx.pubFun->GetSubjAttrValue(code, ZzPubFun::SubjBookType).toString().trimmed() : QString();
}

} // namespace

FrmZBPrint::FrmZBPrint(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmZBPrint"));
    setWindowTitle(QStringLiteral("三栏明细账打印"));

    auto *fields = new QGridLayout;
    // Puts a label in column 0 of the row and makes the field its buddy. The label is returned so
    // load() can rename the counterparty label.
    auto label = [this, fields](const QString &text, QWidget *buddy, int row) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        fields->addWidget(l, row, 0);
        return l;
    };
    Combkm = new QComboBox(this);
    Combkm->setObjectName(QStringLiteral("Combkm"));
    Combkm->setMinimumContentsLength(18);
    label(QStringLiteral("科    目"), Combkm, 0);
    fields->addWidget(Combkm, 0, 1, 1, 3);
    TxtItem = new KdEdit(KdEdit::CodeField, this);
    TxtItem->setObjectName(QStringLiteral("TxtItem"));
    TxtItem1 = new KdEdit(KdEdit::CodeField, this);
    TxtItem1->setObjectName(QStringLiteral("TxtItem1"));
    // The object names are set only when the edit has a lookup button.
    if (TxtItem->Button())
        TxtItem->Button()->setObjectName(QStringLiteral("ComdCZ"));
    if (TxtItem1->Button())
        TxtItem1->Button()->setObjectName(QStringLiteral("ComdCZ1"));
    LblItem = label(QStringLiteral("供应商"), TxtItem, 1);
    LblItem->setObjectName(QStringLiteral("LblItem"));
    fields->addWidget(TxtItem, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("—"), this), 1, 2);
    fields->addWidget(TxtItem1, 1, 3);
    Combyf1 = new QComboBox(this);
    Combyf1->setObjectName(QStringLiteral("Combyf1"));
    Combyf2 = new QComboBox(this);
    Combyf2->setObjectName(QStringLiteral("Combyf2"));
    label(QStringLiteral("月    份"), Combyf1, 2);
    fields->addWidget(Combyf1, 2, 1);
    fields->addWidget(new QLabel(QStringLiteral("—"), this), 2, 2);
    fields->addWidget(Combyf2, 2, 3);

    FraStyle = new QGroupBox(QStringLiteral("账页格式"), this);
    FraStyle->setObjectName(QStringLiteral("FraStyle"));
    optStyle2 = new QRadioButton(QStringLiteral("按所选账页格式打印"), FraStyle);
    optStyle2->setObjectName(QStringLiteral("optStyle2"));
    optStyle3 = new QRadioButton(QStringLiteral("打印账页格式设置与所选账页格式相同的科目"), FraStyle);
    optStyle3->setObjectName(QStringLiteral("optStyle3"));
    CombOut = new QComboBox(FraStyle);
    CombOut->setObjectName(QStringLiteral("CombOut"));
    auto *style = new QGridLayout(FraStyle);
    style->addWidget(optStyle2, 0, 0);
    style->addWidget(CombOut, 0, 1);
    style->addWidget(optStyle3, 1, 0, 1, 2);
    chkLastPage = new QCheckBox(QStringLiteral("最后一页未满页也打印"), this);
    chkLastPage->setObjectName(QStringLiteral("chkLastPage"));
    LblInfo = new QLabel(this);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setMinimumHeight(LblInfo->fontMetrics().height());

    ComdPrint = new QPushButton(QStringLiteral("打印"), this);
    ComdPrint->setObjectName(QStringLiteral("ComdPrint"));
    ComdPrint->setDefault(true);
    ComdView = new QPushButton(QStringLiteral("预览"), this);
    ComdView->setObjectName(QStringLiteral("ComdView"));
    ComdCancel = new QPushButton(QStringLiteral("取消"), this);
    ComdCancel->setObjectName(QStringLiteral("ComdCancel"));
    cmdSetup = new QPushButton(QStringLiteral("打印设置"), this);
    cmdSetup->setObjectName(QStringLiteral("cmdSetup"));
    // The setup button is hidden but still connected. setUp() itself checks CusorSup.
    cmdSetup->hide();
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {ComdPrint, ComdView, ComdCancel, cmdSetup})
        buttons->addWidget(b);
    buttons->addStretch();

    // The grid and header stay hidden. They serve only as the page source that InitZbPrnGrid lays
    // out and printLedger fills.
    MSFlexGrid1 = new FlexGrid(this);
    MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
    MSFlexGrid1->hide();
    Header1 = new HeaderCtl(this);
    Header1->setObjectName(QStringLiteral("Header1"));
    Header1->hide();
    // printLedger and PrintLedgerBooks set this printer's page and first-print fields before each
    // report.
    RTPrn1 = RTPrn::of(this);

    auto *left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(FraStyle);
    left->addWidget(chkLastPage);
    left->addSpacing(5);
    left->addWidget(LblInfo);
    auto *top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(buttons);

    // Choosing a subject refills the format list inside RunShowingErrors, as the print run does.
    connect(Combkm, &QComboBox::activated, this, [this] { RunShowingErrors([this] { subjectChosen(); }); });
    connect(Combyf1, &QComboBox::activated, this, [this] { monthChosen(true); });
    connect(Combyf2, &QComboBox::activated, this, [this] { monthChosen(false); });
    connect(TxtItem, &KdEdit::ButtonClick, this, [this] { refer(TxtItem); });
    connect(TxtItem1, &KdEdit::ButtonClick, this, [this] { refer(TxtItem1); });
    connect(ComdPrint, &QPushButton::clicked, this, &FrmZBPrint::ComdPrint_Click);
    connect(ComdView, &QPushButton::clicked, this, &FrmZBPrint::ComdView_Click);
    connect(ComdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdSetup, &QPushButton::clicked, this, [this] { setUp(); });
    setTabOrder(Combkm, TxtItem);
    setTabOrder(TxtItem, TxtItem1);
    setTabOrder(TxtItem1, Combyf1);
    setTabOrder(Combyf1, Combyf2);
    setTabOrder(Combyf2, optStyle2);
    setTabOrder(optStyle2, CombOut);
    setTabOrder(CombOut, optStyle3);
    setTabOrder(optStyle3, chkLastPage);
    setTabOrder(chkLastPage, ComdPrint);
}

void FrmZBPrint::load()
{
    // The counterparty label and the reference list both follow CusorSup: 0 gives customers, any
    // other value vendors.
    LblItem->setText(customers() ? QStringLiteral("客户") : QStringLiteral("供应商"));
    LblInfo->clear();
    optStyle2->setChecked(true);
    chkLastPage->setChecked(false);
    // Without bDLorMx the subject, month and format lists are left as they are, and the style
    // frame is not shown here.
    if (!bDLorMx)
        return;
    Combkm->clear();
    Combkm->addItem(QStringLiteral("全部"));
    FillSubjList(Combkm, customers() ? 15 : 16);
    Combkm->setCurrentIndex(0);
    FillMonthCombo(Combyf1);
    FillMonthComboTo(Combyf1, Combyf2);
    FillBookFormats(CombOut);
    FraStyle->show();
    adjustSize();
}

void FrmZBPrint::subjectChosen()
{
    EngineContext ctx = SessionEngineContext();
    // Index 0 is the 全部 entry added by load().
    if (Combkm->currentIndex() > 0) {
        const QString code = codeOfEntry(Combkm->currentText());
        // For one subject, the option that matches every subject against the chosen format is
        // switched off. The list then offers that subject's formats and preselects its own format
        // when listed.
        optStyle2->setChecked(true);
        optStyle3->setEnabled(false);
        FillBookFormats(CombOut, code);
        const int own = CombOut->findText(subjectFormat(ctx, code));
        if (own >= 0)
            CombOut->setCurrentIndex(own);
    } else {
        // Under 全部 the matching option comes back and every book format is offered.
        optStyle3->setEnabled(true);
        FillBookFormats(CombOut);
    }
}

void FrmZBPrint::monthChosen(bool first)
{
    KeepMonthPair(Combyf1, Combyf2, first);
}

void FrmZBPrint::refer(KdEdit *field)
{
    // Cancelling the reference gives an empty code, and the field keeps its text.
    const QString code = SelectRef(customers() ? 0 : 1);
    if (!code.isEmpty())
        field->SetText(code);
}

void FrmZBPrint::keyPressEvent(QKeyEvent *event)
{
    // F2 in either counterparty field opens the same reference as its button. Other keys go to
    // QDialog.
    if (event->key() == Qt::Key_F2 && (TxtItem->hasFocus() || TxtItem1->hasFocus())) {
        refer(TxtItem->hasFocus() ? TxtItem : TxtItem1);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool FrmZBPrint::counterpartyCode(KdEdit *field, QString &code)
{
    // An empty field gives an empty code and true, which leaves that end of the range open.
    code.clear();
    const QString typed = field->Text().trimmed();
    if (typed.isEmpty())
        return true;
    EngineContext ctx = SessionEngineContext();
    // An empty lookup result means nothing matched. On success the field is rewritten with the
    // value looked up from the found code.
    code = GetDwNameEx(ctx, typed, 1);
    if (code.isEmpty()) {
        ShowMsg(QStringLiteral("未找到名称为'") + typed + QStringLiteral("'的查询对象，请重新输入！"));
        field->setFocus();
        return false;
    }
    field->SetText(GetDwNameEx(ctx, code, 0));
    return true;
}

void FrmZBPrint::run(int mode)
{
    QString from, to;
    // A failed lookup stops the run before the cursor or the dialog changes. The message has
    // already been shown and the field has focus.
    if (!counterpartyCode(TxtItem, from) || !counterpartyCode(TxtItem1, to))
        return;
    // Codes compare as strings. When both ends are given in reverse order they are swapped, so
    // "0200" to "0100" becomes "0100" to "0200".
    if (!from.isEmpty() && !to.isEmpty() && from > to)
        std::swap(from, to);
    // An empty subject tells PrintLedgerBooks to use every subject in the list.
    const QString subject = Combkm->currentIndex() > 0 ? codeOfEntry(Combkm->currentText()) : QString();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Disabling the dialog takes the focus away: the user gets it back.
    const QPointer<QWidget> focused = focusWidget();
    setEnabled(false);
    // The grid is laid out once per run for the side and the selected format, so every ledger of
    // the run uses those columns.
    InitZbPrnGrid(CusorSup, MSFlexGrid1, Header1, CombOut->currentText());
    RunShowingErrors([&] {
        // The month lists are 0-based and the print months 1-based: index 0 is month 1.
        PrintLedgerBooks(mode, Combyf1->currentIndex() + 1, Combyf2->currentIndex() + 1, subject, from, to);
    });
    // After the run the label, enabled state and cursor are restored. Focus goes back only if the
    // QPointer shows the widget still exists.
    LblInfo->clear();
    setEnabled(true);
    QApplication::restoreOverrideCursor();
    if (focused)
        focused->setFocus();
}

void FrmZBPrint::noData()
{
    // A ledger shorter than a page is held back unless its last page is
    // asked for: the reader is told so, not left to think it empty.
    const QString text = m_lastPageHeld ? kNoData + QStringLiteral("最后一页未满一页，勾选“最后一页未满页也打印”可打印。")
                                        : kNoData;
    ModalSeam::messageBox(this, QStringLiteral("提示信息"), text, MsgStyle::Information);
    // Clears the top caption line that printLedger set, once a run ends with nothing printed.
    gPrnCaption.strtop.clear();
}

bool FrmZBPrint::PrintLedgerBooks(int mode, int firstMonth, int lastMonth, const QString &subject,
                                  const QString &fromCode, const QString &toCode)
{
    EngineContext ctx = SessionEngineContext();
    // A single counterparty means both ends are given and equal. Then an empty ledger ends the run
    // at once with the message.
    const bool single = !fromCode.isEmpty() && fromCode == toCode;
    QStringList subjects;
    // A chosen subject uses only its entry. Otherwise the loop condition lets every entry after 全部
    // through.
    if (!subject.isEmpty())
        subjects << Combkm->currentText();
    for (int i = 1; i < Combkm->count() && subject.isEmpty(); ++i)
        subjects << Combkm->itemText(i);
    // FirstPrint stays true until a ledger has printed. m_lastPageHeld is reset for this run.
    RTPrn1->FirstPrint = true;
    m_lastPageHeld = false;
    bool printed = false;
    for (const QString &entry : std::as_const(subjects)) {
        const QString code = codeOfEntry(entry);
        const QString format = CombOut->currentText();
        // With optStyle3, subjects whose own format differs from the selected one are skipped.
        if (optStyle3->isChecked() && subjectFormat(ctx, code) != format)
            continue;
        // The page rows come from the book options and the selected format, so every subject of
        // the run gets the same count.
        const int pageRows = LedgerBook::PageRows(ZzLedger::ReadBookOptions(ctx.db), format);
        RTPrn1->PageRows = pageRows;
        const QStringList counterparties = BookPrint::Counterparties(ctx, customers(), code, fromCode, toCode, lastMonth);
        for (const QString &c : counterparties) {
            // A single-counterparty run shows fromCode in the caption. Other runs show each
            // counterparty's own code.
            const int result = printLedger(mode, code, c, single ? fromCode : c, firstMonth, lastMonth, pageRows);
            if (result == 0 && single) {
                noData();
                return false;
            }
            // A printer end (-1) stops the whole run with true. A preview stops after the first
            // ledger it shows, while printing goes on through all of them.
            if (result < 0 || (result > 0 && mode == PrintPreview))
                return true;
            if (result > 0) {
                RTPrn1->FirstPrint = false;
                printed = true;
            }
        }
    }
    LblInfo->clear();
    if (!printed)
        noData();
    return printed;
}

int FrmZBPrint::printLedger(int mode, const QString &subject, const QString &counterparty,
                            const QString &shownCounterparty, int firstMonth, int lastMonth, int pageRows)
{
    EngineContext ctx = SessionEngineContext();
    // The grid is emptied to one blank row first, so no rows from the previous counterparty stay
    // behind.
    MSFlexGrid1->SetRows(1);
    for (int col = 0; col < MSFlexGrid1->Cols(); ++col)
        MSFlexGrid1->SetTextMatrix(0, col, QString());
    gPrnCaption.strtop = QStringLiteral("往来账簿打印");
    gPrnCaption.Caption = QStringLiteral("三栏明细账");
    gPrnCaption.ItemName1 = QStringLiteral("科目:");
    gPrnCaption.ItemStr1 = subject + QLatin1Char(' ') + SubjName(ctx, subject);
    gPrnCaption.ItemName2 = customers() ? QStringLiteral("客户:") : QStringLiteral("供应商：");
    gPrnCaption.ItemStr2 = shownCounterparty + QLatin1Char(' ') + GetDwNameEx(ctx, shownCounterparty, 0);
    // PeriodText takes a 0-based period, so months 3 to 5 use PeriodText(2) and PeriodText(4).
    gPrnCaption.sDate = QStringLiteral("月份:") + PeriodText(ctx, firstMonth - 1) + QLatin1Char('-')
                        + PeriodText(ctx, lastMonth - 1);
    // With no posted rows from firstMonth on, the ledger is not built at all.
    if (!BookPrint::HasPostedRows(ctx, customers(), subject, counterparty, firstMonth))
        return 0;
    LblInfo->setText(QStringLiteral("正在打印 ") + (customers() ? QStringLiteral("客户:") : QStringLiteral("供应商:"))
                     + GetDwNameEx(ctx, counterparty, 1));
    // Repaints the label while the dialog is disabled, without handling any user input.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const ZzBookOptions options = ZzLedger::ReadBookOptions(ctx.db);
    // With bContinuous the ledger is built from month 1 while firstMonth is still passed, so rows
    // before it can exist outside the plan's shown rows.
    const int startMonth = options.bContinuous ? 1 : firstMonth;
    const BookPrint::Ledger ledger = BookPrint::BuildLedger(ctx, customers(), subject, counterparty, startMonth,
                                                            lastMonth, firstMonth, pageRows, options.bContinuous,
                                                            chkLastPage->isChecked());
    if (ledger.rows.isEmpty() || ledger.plan.empty()) {
        // The flag is set only when rows existed but the plan cut the last page. It is OR-ed, so
        // one held ledger marks the whole run.
        m_lastPageHeld = m_lastPageHeld || (!ledger.rows.isEmpty() && ledger.plan.lastPageCut);
        return 0;
    }
    const int rows = int(ledger.rows.size());
    const int rowHeight = ZzLedger::ReadLedgerStyle(ctx.db).iRowHeight;
    MSFlexGrid1->SetRedraw(false);
    MSFlexGrid1->SetRows(rows);
    for (int r = 0; r < rows; ++r) {
        const QStringList &cells = ledger.rows.at(r);
        for (int col = 0; col < MSFlexGrid1->Cols(); ++col)
            MSFlexGrid1->SetTextMatrix(r, col, cells.value(col));
        const bool shown = r >= ledger.plan.firstRow && r < ledger.plan.endRow;
        // Rows outside [firstRow, endRow) get zero height. With a plan of 40 to 80 out of 100
        // rows, only rows 40 to 79 print.
        MSFlexGrid1->SetRowHeight(r, shown ? rowHeight : 0);
    }
    MSFlexGrid1->SetRedraw(true);
    RTPrn1->StartPage = ledger.plan.startPage;
    // Each ledger cuts its own last page: one cut does not carry to the next.
    RTPrn1->LastPageCut = ledger.plan.lastPageCut;
    const int result = PrintReport(this, MSFlexGrid1, 16, mode, 0);
    // Only in print mode can these results end the run. A preview always counts as shown.
    if (mode == PrintPrint && (result == 1000 || result == 1003 || result == RTPrn::Cancelled))
        return -1;
    return 1;
}

void FrmZBPrint::setUp()
{
    // Only sides 0 and 1 have a format key. The dialog stays disabled while SetBookFormat runs.
    if (CusorSup != 0 && CusorSup != 1)
        return;
    setEnabled(false);
    EngineContext ctx = SessionEngineContext();
    SetBookFormat(RTPrn1, CusorSup == 0 ? QStringLiteral("GLCuMxz") : QStringLiteral("GLVeMxz"), CombOut->currentText(),
                  ZzLedger::ReadBookOptions(ctx.db).bStationery);
    setEnabled(true);
}
