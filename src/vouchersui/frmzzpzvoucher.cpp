/*
 * Shows a run's staged vouchers, or saved ones to change or query, one page at a time, and saves
 * each through the host. load picks the vouchers by mode and marks which pages count as saved.
 * showCurrent rebuilds the grid from the current voucher and sets each cell's editability from
 * that line's permission flags. cellChanged and dateEdited write edits back into the voucher's
 * line maps, and m_filling makes them ignore the grid's own fills. save checks each line's subject
 * against its control string, hands the voucher to the host and locks the page, and closing asks
 * first while any page is unsaved.
 */
#include "frmzzpzvoucher.h"

#include "commonui/clstask.h"
#include "commonui/msgbox.h"
#include "common/enginecontext.h"
#include "common/msgstyle.h"
#include "common/sessioncontext.h"
#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/subjectcodes.h"
#include "kit/money.h"
#include "platform/modalseam.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The subject's name and the counterparty are shown beside the subject
// (moved there on screen); the first four keep their places.
enum Column { ColDigest, ColCode, ColDebit, ColCredit, ColName, ColDw, ColCount };

// A zero amount shows as an empty cell rather than a zero, so the side a line does not stand on
// stays blank; other amounts show grouped with two decimals.
QString amountText(const QVariant &v)
{
    const Money m = Money::fromVariant(v);
    return m.isZero() ? QString() : m.toGroupedString(2);
}

// Used by both amount columns and both totals labels, so the totals stand exactly under their
// columns.
constexpr int kAmountWidth = 130;

// The name is lower-cased before the lookup, matching the lower-case keys of the line maps. A
// missing key reads as 0, so an absent flag means the permission is off and the cell stays
// read-only.
bool flag(const QVariantMap &line, const char *name)
{
    return line.value(QString::fromLatin1(name).toLower()).toInt() != 0;
}

} // namespace

FrmZzPzVoucher::FrmZzPzVoucher(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ZzPzVoucher"));
    setWindowTitle(QStringLiteral("填制凭证"));
    resize(860, 440);

    auto *title = new QLabel(QStringLiteral("记账凭证"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    title->setFont(big);

    m_lblSign = new QLabel(this);
    m_lblSign->setObjectName(QStringLiteral("lblSign"));
    m_lblNo = new QLabel(this);
    m_lblNo->setObjectName(QStringLiteral("lblNo"));
    m_txtDate = new QLineEdit(this);
    m_txtDate->setObjectName(QStringLiteral("txtDate"));
    m_txtDate->setMaximumWidth(110);
    connect(m_txtDate, &QLineEdit::editingFinished, this, &FrmZzPzVoucher::dateEdited);
    m_lblPage = new QLabel(this);
    m_lblPage->setObjectName(QStringLiteral("lblPage"));
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("凭证字"), this));
    head->addWidget(m_lblSign);
    head->addSpacing(16);
    head->addWidget(new QLabel(QStringLiteral("凭证号"), this));
    head->addWidget(m_lblNo);
    head->addSpacing(16);
    head->addWidget(new QLabel(QStringLiteral("制单日期"), this));
    head->addWidget(m_txtDate);
    head->addStretch();
    head->addWidget(m_lblPage);

    m_grid = new QTableWidget(0, ColCount, this);
    m_grid->setObjectName(QStringLiteral("grdLines"));
    // The filter sees the grid's key presses before the table does, so page keys and the Tab at
    // either end are taken from it (see eventFilter).
    m_grid->installEventFilter(this);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("摘要"), QStringLiteral("科目"), QStringLiteral("借方金额"),
                                       QStringLiteral("贷方金额"), QStringLiteral("科目名称"), QStringLiteral("往来单位")});
    m_grid->horizontalHeader()->setSectionResizeMode(ColDigest, QHeaderView::Stretch);
    // moveSection works on visual positions while the Col values stay logical indexes. Name goes
    // from visual 4 to 2, then Dw from 5 to 3, giving Digest, Code, Name, Dw, Debit, Credit on
    // screen.
    m_grid->horizontalHeader()->moveSection(ColName, ColDebit);
    m_grid->horizontalHeader()->moveSection(ColDw, ColDebit + 1);
    m_grid->setColumnWidth(ColCode, 100);
    m_grid->setColumnWidth(ColName, 120);
    m_grid->setColumnWidth(ColDw, 180);
    m_grid->setColumnWidth(ColDebit, kAmountWidth);
    m_grid->setColumnWidth(ColCredit, kAmountWidth);
    m_grid->verticalHeader()->setDefaultSectionSize(24);
    connect(m_grid, &QTableWidget::cellChanged, this, &FrmZzPzVoucher::cellChanged);

    m_lblDebit = new QLabel(this);
    m_lblDebit->setObjectName(QStringLiteral("lblDebit"));
    m_lblCredit = new QLabel(this);
    m_lblCredit->setObjectName(QStringLiteral("lblCredit"));
    // The totals stand under their amount columns.
    for (QLabel *total : {m_lblDebit, m_lblCredit}) {
        total->setFixedWidth(kAmountWidth);
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    auto *totals = new QHBoxLayout;
    totals->setSpacing(0);
    totals->addWidget(new QLabel(QStringLiteral("合计"), this));
    totals->addStretch();
    totals->addWidget(m_lblDebit);
    totals->addWidget(m_lblCredit);
    // Pads the right end by the grid's frame so the totals' right edges line up with the amount
    // columns.
    totals->addSpacing(m_grid->frameWidth() + 4);

    m_btnPrev = new QPushButton(QStringLiteral("上张"), this);
    m_btnPrev->setObjectName(QStringLiteral("btnPrev"));
    m_btnNext = new QPushButton(QStringLiteral("下张"), this);
    m_btnNext->setObjectName(QStringLiteral("btnNext"));
    m_btnSave = new QPushButton(QStringLiteral("保存(F6)"), this);
    m_btnSave->setObjectName(QStringLiteral("btnSave"));
    m_btnClose = new QPushButton(QStringLiteral("退出"), this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    // Without autoDefault, Enter pressed in the grid or the date box does not press a focused
    // button such as Save.
    for (QPushButton *b : {m_btnPrev, m_btnNext, m_btnSave, m_btnClose})
        b->setAutoDefault(false);
    connect(m_btnPrev, &QPushButton::clicked, this, [this] { move(-1); });
    connect(m_btnNext, &QPushButton::clicked, this, [this] { move(1); });
    connect(m_btnSave, &QPushButton::clicked, this, [this] { save(); });
    // Close goes through reject like Escape, so it gets the same unsaved-pages question.
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnPrev);
    buttons->addWidget(m_btnNext);
    buttons->addStretch();
    buttons->addWidget(m_btnSave);
    buttons->addWidget(m_btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(head);
    layout->addWidget(m_grid, 1);
    layout->addLayout(totals);
    layout->addLayout(buttons);
    setTabOrder(m_txtDate, m_grid);
    setTabOrder(m_grid, m_btnSave);
    setTabOrder(m_btnSave, m_btnClose);
}

// Keeps a pointer to the host, so the host must outlive any later use of the window. A voucher
// loaded with no lines is skipped, so an unknown id leaves the window empty ("没有凭证").
void FrmZzPzVoucher::load(VoucherHost &host, int mode, const QString &coutno_id)
{
    m_host = &host;
    m_mode = mode;
    EngineContext &ctx = host.context();
    // Earlier contents are dropped so load can be called again on the same window.
    m_vouchers.clear();
    if (mode == NewRun) {
        m_vouchers = LoadStagedVouchers(ctx);
    } else if (mode == Query) {
        // The side's vouchers, newest first, to look at.
        for (KdReader r = ctx.db.Query(QStringLiteral("SELECT DISTINCT coutno_id, iperiod, csign, ino_id FROM GL_accvouch"
                                                      " WHERE coutsysname = ? AND COALESCE(iflag, 0) <> 1"
                                                      " ORDER BY iperiod DESC, csign, ino_id DESC"),
                                       {ctx.values().cFlag});
             r.Next();)
            m_vouchers.append(LoadGlVoucher(ctx, r.Text(QStringLiteral("coutno_id"))));
    } else {
        // Modify loads through LoadGlVoucherToChange; View, and any other mode, through
        // LoadGlVoucher.
        const GlVoucher v = mode == Modify ? LoadGlVoucherToChange(ctx, coutno_id) : LoadGlVoucher(ctx, coutno_id);
        if (!v.lines.isEmpty())
            m_vouchers.append(v);
    }
    // Pages of NewRun and Modify start unsaved and editable. All other modes start every page as
    // saved, so showCurrent locks it and reject does not ask; a query of three vouchers gives
    // {true, true, true}.
    m_saved = QVector<bool>(m_vouchers.size(), mode != NewRun && mode != Modify);
    m_current = 0;
    setWindowTitle(mode == NewRun ? QStringLiteral("填制凭证")
                   : mode == Modify ? QStringLiteral("修改凭证") : QStringLiteral("查询凭证"));
    showCurrent();
}

void FrmZzPzVoucher::ShowVoucher(VoucherHost &host, int mode, const QString &coutno_id)
{
    // Focus is put on the grid before exec so keys reach its filter at once; the first cell is
    // made current only when there is a row.
    load(host, mode, coutno_id);
    m_grid->setFocus();
    if (m_grid->rowCount() > 0)
        m_grid->setCurrentCell(0, ColDigest);
    ModalSeam::execDialog(this);
}

void FrmZzPzVoucher::showCurrent()
{
    // Any cellChanged raised while the grid is rebuilt is ignored, so the fill cannot be read back
    // as user edits.
    m_filling = true;
    m_grid->setRowCount(0);
    const bool any = m_current < m_vouchers.size();
    // Editable needs a page, one not yet saved, and a mode that allows changes.
    const bool editable = any && !m_saved.value(m_current) && m_mode != View && m_mode != Query;
    if (any) {
        const GlVoucher &v = m_vouchers.at(m_current);
        m_lblSign->setText(v.csign);
        // An unnumbered voucher shows "待定"; a number is zero-padded to four digits, so 7 shows as
        // "0007".
        m_lblNo->setText(v.ino_id > 0 ? QStringLiteral("%1").arg(v.ino_id, 4, 10, QLatin1Char('0')) : QStringLiteral("待定"));
        m_txtDate->setText(ShownDateText(v.dbill_date));
        m_grid->setRowCount(int(v.lines.size()));
        for (int row = 0; row < v.lines.size(); ++row) {
            const QVariantMap &line = v.lines.at(row);
            // Both amount cells share one permission: value editing must be on and the money must
            // not be held.
            const bool amountEdit = editable && flag(line, "bvalueedit") && !flag(line, "bvouchmoneyhold");
            const struct { int col; QString text; bool edit; } cells[] = {
                {ColDigest, line.value(QStringLiteral("cdigest")).toString(), editable && flag(line, "bvouchedit")},
                {ColCode, line.value(QStringLiteral("ccode")).toString(), editable && flag(line, "bcodeedit")},
                {ColDebit, amountText(line.value(QStringLiteral("md"))), amountEdit},
                {ColCredit, amountText(line.value(QStringLiteral("mc"))), amountEdit},
                {ColName, subjectName(line.value(QStringLiteral("ccode")).toString()), false},
                {ColDw, counterpartyName(line), false},
            };
            for (const auto &c : cells) {
                auto *item = new QTableWidgetItem(c.text);
                // Read-only cells lose only the editable flag, so they can still be selected and
                // stepped through.
                if (!c.edit)
                    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                if (c.col == ColDebit || c.col == ColCredit)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                m_grid->setItem(row, c.col, item);
            }
        }
        // The page label counts from 1: page index 0 of 3 vouchers shows "第 1/3 张".
        m_lblPage->setText(QStringLiteral("第 %1/%2 张").arg(m_current + 1).arg(m_vouchers.size()));
    } else {
        m_lblSign->clear();
        m_lblNo->clear();
        m_txtDate->clear();
        m_lblPage->setText(QStringLiteral("没有凭证"));
    }
    // A new voucher's date may be changed until it is saved; a saved one,
    // numbered in its month, keeps it.
    m_txtDate->setReadOnly(!editable || m_mode != NewRun);
    m_btnSave->setEnabled(editable);
    // Prev and Next are disabled at the two ends of the run.
    m_btnPrev->setEnabled(m_current > 0);
    m_btnNext->setEnabled(m_current + 1 < m_vouchers.size());
    m_filling = false;
    // Totals are computed after m_filling is cleared, from the lines rather than from the grid
    // text.
    refreshTotals();
}

void FrmZzPzVoucher::cellChanged(int row, int column)
{
    // Skips the grid's own fills, and edits arriving when no voucher is shown.
    if (m_filling || m_current >= m_vouchers.size())
        return;
    // Grid rows map one-to-one onto v.lines, because showCurrent builds the rows from the lines in
    // order.
    QVariantMap &line = m_vouchers[m_current].lines[row];
    QTableWidgetItem *item = m_grid->item(row, column);
    const QString text = item->text().trimmed();
    switch (column) {
    case ColDigest:
        line.insert(QStringLiteral("cdigest"), text);
        break;
    case ColCode:
        line.insert(QStringLiteral("ccode"), text);
        // Setting the name cell raises cellChanged for ColName; without the guard the default
        // branch would parse the subject's name as a credit amount.
        m_filling = true;
        m_grid->item(row, ColName)->setText(subjectName(text));
        m_filling = false;
        break;
    default: {
        bool ok = true;
        // Empty text means zero and leaves ok true. Commas are removed first so a grouped value
        // such as "1,234.50" parses back.
        const Money amount = text.isEmpty() ? Money() : Money::fromString(QString(text).remove(QLatin1Char(',')), &ok);
        const char *key = column == ColDebit ? "md" : "mc";
        // An unparsable amount is refused, and the cell gets back the line's stored amount, not
        // the typed text.
        if (!ok) {
            ShowMsg(QStringLiteral("金额非法！"), MsgStyle::Warning);
            m_filling = true;
            item->setText(amountText(line.value(QLatin1String(key))));
            m_filling = false;
            return;
        }
        // A line stands on one side only, its foreign amount and quantity with it.
        SetLineAmount(line, column == ColDebit, amount.rounded(2));
        // Both cells are rewritten from the line after SetLineAmount, so the grid shows the
        // rounded, one-sided amounts that were actually stored.
        m_filling = true;
        m_grid->item(row, ColDebit)->setText(amountText(line.value(QStringLiteral("md"))));
        m_grid->item(row, ColCredit)->setText(amountText(line.value(QStringLiteral("mc"))));
        m_filling = false;
        refreshTotals();
        break;
    }
    }
}

// A typed date becomes the voucher's date; one that is no date is refused
// and the voucher's own comes back. The save checks the year and the
// general ledger's closed months.
void FrmZzPzVoucher::dateEdited()
{
    // editingFinished also fires when focus merely leaves the box; a read-only box or an empty
    // window is ignored.
    if (m_filling || m_txtDate->isReadOnly() || m_current >= m_vouchers.size())
        return;
    GlVoucher &v = m_vouchers[m_current];
    const QDate typed = TypedDate(m_txtDate->text());
    if (!typed.isValid()) {
        m_txtDate->setText(ShownDateText(v.dbill_date));
        ShowMsg(QStringLiteral("制单日期非法！"), MsgStyle::Warning);
        m_txtDate->setFocus();
        return;
    }
    v.dbill_date = typed;
    // The accepted date is redisplayed in the standard shown format, whatever form it was typed
    // in.
    m_txtDate->setText(ShownDateText(typed));
}

void FrmZzPzVoucher::refreshTotals()
{
    // With no voucher shown, both totals stay at a zero Money.
    Money debit, credit;
    if (m_current < m_vouchers.size()) {
        for (const QVariantMap &line : m_vouchers.at(m_current).lines) {
            debit += Money::fromVariant(line.value(QStringLiteral("md")));
            credit += Money::fromVariant(line.value(QStringLiteral("mc")));
        }
    }
    m_lblDebit->setText(debit.toGroupedString(2));
    m_lblCredit->setText(credit.toGroupedString(2));
}

QString FrmZzPzVoucher::subjectName(const QString &code) const
{
    // A blank code gets an empty name without a lookup; otherwise the name is the trimmed code's
    // cName from GetKmObj.
    return code.trimmed().isEmpty() ? QString() : GetKmObj(m_host->context(), code.trimmed()).cName;
}

QString FrmZzPzVoucher::counterpartyName(const QVariantMap &line) const
{
    // A vendor takes precedence over a customer when a line carries both ids.
    const QString vendor = line.value(QStringLiteral("csup_id")).toString();
    if (!vendor.isEmpty())
        return GetVenName(m_host->context(), vendor, 0);
    const QString customer = line.value(QStringLiteral("ccus_id")).toString();
    return customer.isEmpty() ? QString() : GetCusName(m_host->context(), customer, 0);
}

bool FrmZzPzVoucher::subjectAllowed(const QString &code, const QString &control, QString &reason) const
{
    // An unknown or non-leaf subject is the save's to refuse.
    const ZzSubject subject = GetKmObj(m_host->context(), code);
    if (subject.cCode.isEmpty() || !subject.bEnd)
        return true;
    // Upper-cased so it compares with the control tags regardless of case.
    const QString owner = subject.cCtrlSys.toUpper();
    bool allowed = true;
    // Take "! AR AP #": mid(1) gives " AR AP #", removing '#' and splitting on spaces gives [AR,
    // AP]. A subject controlled by AP is refused, and one with no controlling system is allowed.
    if (control.startsWith(QLatin1Char('!'))) {
        // "! AR AP #": none of the named systems may control the subject.
        const QStringList refused = control.mid(1).remove(QLatin1Char('#')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        allowed = owner.isEmpty() || !refused.contains(owner, Qt::CaseInsensitive);
    } else if (!control.isEmpty()) {
        // A plain tag such as "AR" allows only subjects controlled by that system, so an
        // uncontrolled subject is refused. An empty control string allows any subject.
        allowed = owner.compare(control, Qt::CaseInsensitive) == 0;
    }
    // reason is written only when the subject is refused.
    if (!allowed)
        reason = QStringLiteral("科目[%1]不能用于此分录！").arg(code);
    return allowed;
}

// The pages of a run turn from the lines' grid too, which would scroll by
// them itself. Tab leaves the grid after its last cell and Shift+Tab before
// its first, so the date and the buttons are reached by keys; within, they
// move from cell to cell.
bool FrmZzPzVoucher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            move(key == Qt::Key_PageUp ? -1 : 1);
            return true;
        }
        // by the columns as shown, which the header has moved
        const int rows = m_grid->rowCount();
        // Example: with the current column at ColCredit (logical 3), visualIndex returns 5, the
        // last column on screen, so Tab on the last row leaves the grid.
        const int shown = m_grid->horizontalHeader()->visualIndex(m_grid->currentColumn());
        // An empty grid counts as both first and last, so Tab and Shift+Tab leave it at once.
        const bool atFirst = rows == 0 || (m_grid->currentRow() <= 0 && shown <= 0);
        const bool atLast = rows == 0 || (m_grid->currentRow() == rows - 1 && shown == m_grid->columnCount() - 1);
        if (key == Qt::Key_Backtab && atFirst) {
            m_txtDate->setFocus(Qt::BacktabFocusReason);
            return true;
        }
        if (key == Qt::Key_Tab && atLast) {
            // Tab goes to Save when it can be pressed, otherwise to Close.
            m_btnSave->isEnabled() ? m_btnSave->setFocus(Qt::TabFocusReason) : m_btnClose->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool FrmZzPzVoucher::save()
{
    // Refuses when load was never called, no page is shown, or the page is already saved. F6
    // reaches here even when the Save button is disabled.
    if (!m_host || m_current >= m_vouchers.size() || m_saved.value(m_current))
        return false;
    // Clearing the current cell ends any open editor, so a cell still being typed into is
    // committed through cellChanged before the lines are read.
    m_grid->setCurrentCell(-1, -1);
    GlVoucher &v = m_vouchers[m_current];
    EngineContext &ctx = m_host->context();
    for (int i = 0; i < v.lines.size(); ++i) {
        const QString code = v.text(i, "ccode").trimmed();
        QString reason;
        // Lines with a blank code are not checked here; the first refused subject stops the save
        // with its reason.
        if (!code.isEmpty() && !subjectAllowed(code, v.text(i, "ccodecontrol"), reason)) {
            ShowMsg(reason, MsgStyle::Warning);
            return false;
        }
    }
    // The host's messages are shown whether the save fails or succeeds.
    if (!m_host->SaveVoucher(v)) {
        ShowMessages(ctx.messages);
        return false;
    }
    ShowMessages(ctx.messages);
    // The page is marked saved before the redraw, so showCurrent shows it read-only with Save
    // disabled; the signal comes after the host's save.
    m_saved[m_current] = true;
    emit Save(v.coutno_id);
    showCurrent();
    return true;
}

void FrmZzPzVoucher::move(int step)
{
    // A step outside the run is ignored, such as PageDown on the last page. Unsaved edits stay in
    // m_vouchers while paging, because pages are not reloaded.
    const int next = m_current + step;
    if (next < 0 || next >= m_vouchers.size())
        return;
    m_current = next;
    showCurrent();
}

// Closing leaves unsaved vouchers unmade (their operations come back in the
// workbench): asked first, as the cards ask before dropping what was typed.
void FrmZzPzVoucher::reject()
{
    // Asks only in edit modes while some page is unsaved; any answer other than Yes keeps the
    // window open.
    const bool unsaved = m_mode != View && m_mode != Query && m_saved.contains(false);
    if (unsaved && ShowMsg(QStringLiteral("放弃对本凭证的录入或修改吗？"), MsgStyle::Question) != ModalSeam::Yes)
        return;
    QDialog::reject();
}

void FrmZzPzVoucher::keyPressEvent(QKeyEvent *event)
{
    // Page keys arrive here only when focus is outside the grid; inside it the event filter takes
    // them first.
    switch (event->key()) {
    case Qt::Key_F6:
        save();
        return;
    case Qt::Key_PageUp:
        move(-1);
        return;
    case Qt::Key_PageDown:
        move(1);
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void ViewLedgerVoucher(QWidget *parent, EngineContext &ctx, const QString &coutno_id)
{
    // The task is the side's flag followed by "060104"; a refused task returns without showing
    // anything.
    const QString task = gSession.cFlag + QStringLiteral("060104");
    if (!TaskBegin(task))
        return;
    {
        // The host and window live in their own block, so both are destroyed before TaskEnd.
        VoucherHost host(ctx);
        FrmZzPzVoucher window(parent);
        window.ShowVoucher(host, VoucherWindow::View, coutno_id);
    }
    TaskEnd(task);
}
