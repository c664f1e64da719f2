/*
 * Runs the note register window and two of its dialogs. The register is a toolbar-driven grid of
 * notes filled from a query. A card adds or changes a note, and step dialogs (settlement here)
 * book a step on the selected note. The register keeps the last query and its parameters, the
 * notes as listed (m_shown) and the row whose button states were last worked out (m_stateRow), so
 * refresh can repeat the query and reselect a note. Changing a note locks the note and its
 * settlement around the card. A step dialog opens only after openNoteStep has locked the note, and
 * the dialog frees that lock itself when it books or is destroyed.
 */
#include "notesui/frmpjsign.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "common/vouchlocks.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "commonui/subjectpick.h"
#include "commonui/uihelpers.h"
#include "commonui/toolbuttons.h"
#include "kit/kderror.h"
#include "ledger/posting.h"
#include "platform/controls/kdcalendar.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "print/printreport.h"
#include "vouchersui/makevoucherui.h"
#include "notesui/frmpjfind.h"
#include "notesui/notestepdialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Notes;

namespace {

// Template number shared by the margin load in the constructor, the margin save in the destructor
// and PrintReport, so all three work on the same print settings.
constexpr int kTemplate = 29;

// One toolbar entry. key is the action's object name, its key in m_buttons and its key in the
// shortcut table. caption is UTF-8 text. A null key marks a separator.
struct PjsignButton
{
    const char *key;
    const char *caption;
};
// Toolbar order. The table is walked both by the constructor, which builds the actions, and by
// TBReDraw, which restores their captions. A key must not repeat, because m_buttons keeps one
// action per key and a second insert would leave the first action without its handler.
const PjsignButton kPjsignButtons[] = {{"print", "打印"}, {"preview", "预览"}, {"out", "输出"},   {nullptr, nullptr},
                           {"add", "增加"},   {"update", "修改"},  {"delete", "删除"}, {nullptr, nullptr},
                           {"find", "查询"},  {"refresh", "刷新"}, {nullptr, nullptr}, {"TX", "贴现"},
                           {"BS", "背书"},    {"ZC", "转出"},      {"JS", "结算"},     {"JX", "计息"},
                           {nullptr, nullptr}, {"help", "帮助"},   {"exit", "退出"}};

} // namespace

// ---- frmPJsign -------------------------------------------------------------

frmPJsign::frmPJsign(QWidget *parent) : QWidget(parent), m_task(gSession.cFlag + QLatin1String("0504"))
{
    setObjectName(QStringLiteral("frmPJsign"));
    setWindowTitle(QStringLiteral("票据登记簿"));
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Shortcuts exist only for these keys. The window context lets them fire from any widget in
    // the register's window, not only the toolbar.
    const QHash<QString, QKeySequence> keys{{QStringLiteral("add"), QKeySequence(Qt::Key_Insert)},
                                            {QStringLiteral("delete"), QKeySequence(Qt::Key_Delete)},
                                            {QStringLiteral("refresh"), QKeySequence(Qt::Key_F5)},
                                            {QStringLiteral("JS"), QKeySequence(Qt::CTRL | Qt::Key_J)},
                                            {QStringLiteral("JX"), QKeySequence(Qt::CTRL | Qt::Key_I)},
                                            {QStringLiteral("ZC"), QKeySequence(Qt::CTRL | Qt::Key_T)},
                                            {QStringLiteral("TX"), QKeySequence(Qt::CTRL | Qt::Key_D)},
                                            {QStringLiteral("BS"), QKeySequence(Qt::CTRL | Qt::Key_B)},
                                            {QStringLiteral("find"), QKeySequence(Qt::CTRL | Qt::Key_F)}};
    // Each entry becomes an action, in table order, and a null key becomes a separator. The action
    // is stored under its key so later code can reach it by key alone.
    for (const PjsignButton &b : kPjsignButtons) {
        if (!b.key) {
            Toolbar1->addSeparator();
            continue;
        }
        QAction *a = Toolbar1->addAction(QString::fromUtf8(b.caption));
        const QString key = QLatin1String(b.key);
        a->setObjectName(key);
        if (keys.contains(key)) {
            a->setShortcut(keys.value(key));
            a->setShortcutContext(Qt::WindowShortcut);
        }
        m_buttons.insert(key, a);
    }
    // Wraps each handler so that a KdError thrown inside it becomes a stop message instead of
    // escaping the slot; other exception types are not caught. The key must name an action built
    // above, since an unknown key gives a null action.
    const auto on = [this](const char *key, const std::function<void()> &run) {
        connect(m_buttons.value(QLatin1String(key)), &QAction::triggered, this, [run] {
            try {
                run();
            } catch (const KdError &e) {
                ShowMsg(e.description(), MsgStyle::Stop);
            }
        });
    };
    // Printing, preview and export act only when there is at least one note below the heading row
    // 0.
    on("print", [this] { if (SuperGrid1->Rows() > 1) PrnSet(PrintPrint); });
    on("preview", [this] { if (SuperGrid1->Rows() > 1) PrnSet(PrintPreview); });
    on("out", [this] { if (SuperGrid1->Rows() > 1) PrnSet(PrintExport); });
    on("add", [this] { addNote(); });
    on("update", [this] { changeNote(); });
    on("delete", [this] { deleteNote(); });
    // The find dialog runs modally under the register's parent. This handler reads nothing back
    // from it and does not refresh the register itself.
    on("find", [this] {
        frmPjFind find(parentWidget());
        ModalSeam::execDialog(&find);
    });
    on("refresh", [this] { refresh(); });
    on("JS", [this] { settle(); });
    on("ZC", [this] { transferOut(); });
    on("JX", [this] { accrueInterest(); });
    on("TX", [this] { discount(); });
    on("BS", [this] { endorseOrReturn(); });
    on("help", [this] { PressHelpKey(this); });
    on("exit", [this] { close(); });
    // Discount and endorsement belong to receivables only. For payables the actions are hidden;
    // rowChanged may still enable them, but they stay out of sight.
    if (!gSession.isReceivables()) {
        m_buttons.value(QStringLiteral("TX"))->setVisible(false);
        m_buttons.value(QStringLiteral("BS"))->setVisible(false);
    }

    // Heading band with the title and the count and total labels, which FillNoteList rewrites on
    // each fill.
    auto *band = new QWidget(this);
    band->setObjectName(QStringLiteral("Picture1"));
    auto *title = new QLabel(QStringLiteral("票据管理"), band);
    title->setObjectName(QStringLiteral("Label1"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    lblNum = new QLabel(QStringLiteral("0 张"), band);
    lblNum->setObjectName(QStringLiteral("lblNum"));
    lblTotal1 = new QLabel(QStringLiteral("0.00"), band);
    lblTotal1->setObjectName(QStringLiteral("lblTotal1"));
    lblTotal2 = new QLabel(QStringLiteral("0.00"), band);
    lblTotal2->setObjectName(QStringLiteral("lblTotal2"));
    auto *line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("票据总数："), band));
    line->addWidget(lblNum);
    line->addSpacing(40);
    line->addWidget(new QLabel(QStringLiteral("总金额："), band));
    line->addWidget(lblTotal1);
    line->addSpacing(40);
    line->addWidget(new QLabel(QStringLiteral("总余额："), band));
    line->addWidget(lblTotal2);
    line->addStretch();
    auto *bandLayout = new QVBoxLayout(band);
    bandLayout->addWidget(title);
    bandLayout->addLayout(line);

    // Read-only grid with one fixed heading row. SetRows(1) leaves only the heading, so Rows() > 1
    // means at least one note is listed.
    SuperGrid1 = new SuperGrid(this);
    SuperGrid1->setObjectName(QStringLiteral("SuperGrid1"));
    SuperGrid1->SetReadOnly(true);
    SuperGrid1->SetCols(ColCount);
    SuperGrid1->SetFixedCols(0);
    SuperGrid1->SetRows(1);
    SuperGrid1->SetFixedRows(1);
    SuperGrid1->SetSelectionMode(1);
    // Column headings in column-index order. The last column is given width 0 below, so its value
    // is carried in every row but not seen.
    SuperGrid1->SetFormatString(QStringLiteral(
        "^ 序号 |^  收到日期  |^   种    类   |^  编    号  |^   承兑单位   |^  承兑银行  |^   背书单位   |^ 背书金额 "
        "|^ 票面金额 |^ 票面利率 |^ 票据余额 |^  签发日期  |^  到 期 日  |^  部    门  |^ 业 务 员 |^ 处理方式 "
        "|^ 处理日期 |^  贴现银行  |^  被背书单位 |^ 贴 现 率 |^ 利    息 |^ 费    用 |^ 处理金额 |^ 经 手 人 |系统号"));
    // One width per column in the grid's own units. A width of 0 hides a column, which the
    // payables branch below relies on.
    const int widths[ColCount] = {600,  1100, 1300, 1100, 1500, 1100, 1300, 1100, 1200, 1000, 1200, 1100, 1100,
                                  1000, 900,  1000, 1100, 1100, 1200, 900,  1000, 1000, 1100, 900,  0};
    for (int c = 0; c < ColCount; ++c)
        SuperGrid1->SetColWidth(c, widths[c]);
    // The amount, rate and interest columns share one alignment; number and kind share another.
    for (int c : {ColEndorsed, ColFace, ColRate, ColBalance, ColDiscRate, ColInterest, ColExpense, ColAmount})
        SuperGrid1->SetColAlignment(c, 7);
    for (int c : {ColNo, ColKind})
        SuperGrid1->SetColAlignment(c, 4);
    // Payables: the unit column is retitled, and the receipt, endorsement, discount-bank, endorsee
    // and discount-rate columns are hidden by zero width. The fill still writes their cells.
    if (!gSession.isReceivables()) {
        SuperGrid1->SetTextMatrix(0, ColDw, QStringLiteral("收票单位"));
        for (int c : {ColReceipt, ColEndorser, ColEndorsed, ColDiscBank, ColEndorsee, ColDiscRate})
            SuperGrid1->SetColWidth(c, 0);
    }
    // EnterCell drives rowChanged, which recomputes the button states only when the row number
    // differs from m_stateRow.
    connect(SuperGrid1, &GridBase::EnterCell, this, &frmPJsign::rowChanged);
    connect(SuperGrid1, &GridBase::DblClick, this, [this](int, int) { changeNote(); });
    // A click on the heading sorts by that column as text, without regard to case.
    connect(SuperGrid1, &GridBase::Click, this, [this] {
        const int col = SuperGrid1->MouseCol();
        // Only a heading click sorts, and only with two or more notes. Rows() of 3 is the heading
        // plus two notes; one note needs no sort.
        if (SuperGrid1->MouseRow() != 0 || col < 0 || SuperGrid1->Rows() < 3)
            return;
        // The selection spans every note row in the clicked column before sorting, and afterwards
        // the first note is made current.
        SuperGrid1->SetRow(1);
        SuperGrid1->SetRowSel(SuperGrid1->Rows() - 1);
        SuperGrid1->SetCol(col);
        SuperGrid1->SetColSel(col);
        SuperGrid1->Sort(5);
        SuperGrid1->SetRow(1);
    });
    connect(SuperGrid1, &GridBase::KeyDown, this, [this](int &key, int) {
        if (key == 13) {            // Enter, as the grid reports it
            // Setting key to 0 hands the grid back no key to act on, and Enter opens the change
            // card as a double click does.
            key = 0;
            changeNote();
        }
    });

    // The grid takes the layout's stretch, so extra height goes to it.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->addWidget(Toolbar1);
    layout->addWidget(band);
    layout->addWidget(SuperGrid1, 1);
    resize(920, 560);

    PrnMarginCls().MarginInit(this, kTemplate);
    // PeriodOf maps the login date to a period number. With last closed period 3, a login in
    // period 3 gives a closed month and a login in period 4 an open one.
    EngineContext ctx = SessionEngineContext();
    // A closed login month lists and prints only.
    m_closedMonth = gSession.iLastClosedPeriod >= PeriodOf(ctx, gSession.dLoginDate);
    // In a closed month the changing actions are disabled here, and rowChanged returns before it
    // could re-enable any of them.
    if (m_closedMonth)
        for (const char *key : {"add", "update", "delete", "TX", "BS", "ZC", "JS", "JX"})
            m_buttons.value(QLatin1String(key))->setEnabled(false);
}

// Saves the print margins for kTemplate and ends the task whose name the constructor built from
// the session flag.
frmPJsign::~frmPJsign()
{
    PrnMarginCls().MarginSave(this, kTemplate);
    TaskEnd(m_task);
}

// Fills the register with the notes of a kind. NoteQuery builds the SQL and fills params, and the
// other overload runs them. refresh passes an empty kind when no query was ever stored.
void frmPJsign::FillNoteList(const QString &kind)
{
    EngineContext ctx = SessionEngineContext();
    QVariantList params;
    const QString sql = NoteQuery(ctx, kind, params);
    FillNoteList(sql, params);
}

void frmPJsign::FillNoteList(const QString &sql, const QVariantList &params)
{
    // The query and its parameters are stored before running, so refresh repeats this query even
    // when the run below fails.
    m_sql = sql;
    m_params = params;
    EngineContext ctx = SessionEngineContext();
    // The wait cursor is restored on both paths. A KdError returns before anything is written, so
    // the grid, labels and m_shown keep the previous list.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Fill fill;
    try {
        fill = Notes::FillNoteList(ctx, sql, params);
    } catch (const KdError &e) {
        QApplication::restoreOverrideCursor();
        ShowMsg(e.description(), MsgStyle::Stop);
        return;
    }
    // m_shown holds the notes as listed, by id. Change, delete and the step dialogs compare
    // against it to tell whether a note changed after it was shown.
    m_shown = fill.shown;
    // Redraw is off while cells are written. SetRows(1) first drops every old row, so no stale row
    // survives a shorter list.
    SuperGrid1->SetRedraw(false);
    SuperGrid1->SetRows(1);
    SuperGrid1->SetRows(int(fill.rows.size()) + 1);
    for (int i = 0; i < fill.rows.size(); ++i)
        for (int c = 0; c < ColCount; ++c)
            SuperGrid1->SetTextMatrix(i + 1, c, fill.rows.at(i).at(c));
    SuperGrid1->SetRedraw(true);
    // The count and the face and balance totals come from the fill, not from summing the grid.
    lblNum->setText(QString::number(fill.count) + QStringLiteral(" 张"));
    lblTotal1->setText(AmountText(fill.face, true));
    lblTotal2->setText(AmountText(fill.balance, true));
    QApplication::restoreOverrideCursor();
    // m_stateRow is cleared so rowChanged recomputes the buttons even when the row number stays
    // the same, since the note in that row may differ.
    m_stateRow = 0;
    if (SuperGrid1->Rows() > 1)
        SuperGrid1->SetRow(1);
    rowChanged();
}

void frmPJsign::refresh()
{
    // The current note's id is read before refilling. With no current note, value() gives an empty
    // string, toLongLong gives 0, and nothing is reselected.
    const qint64 current = currentRow().value(ColAutoId).toLongLong();
    if (m_sql.isEmpty())
        FillNoteList(QString());
    else
        FillNoteList(m_sql, m_params);
    if (current)
        selectNote(current);
}

// Returns the current row's cells in column order. It returns an empty list when the current row
// is the heading or out of range, which callers test as "no note chosen".
QStringList frmPJsign::currentRow() const
{
    QStringList row;
    const int r = SuperGrid1->Row();
    if (r < 1 || r >= SuperGrid1->Rows())
        return row;
    for (int c = 0; c < ColCount; ++c)
        row << SuperGrid1->TextMatrix(r, c);
    return row;
}

// Makes the row with that id current. If no row matches, the current row stays as it was, but the
// button states are recomputed either way.
void frmPJsign::selectNote(qint64 autoId)
{
    for (int r = 1; r < SuperGrid1->Rows(); ++r) {
        if (SuperGrid1->TextMatrix(r, ColAutoId).toLongLong() == autoId) {
            SuperGrid1->SetRow(r);
            break;
        }
    }
    m_stateRow = 0;
    rowChanged();
}

// Recomputes the actions for the current note. It first enables update, delete and every step,
// then narrows them by StateOfRow; on an empty row or a KdError it stops there with all of them
// enabled. For a note whose state allows only settlement, JS stays enabled while TX, BS, ZC and JX
// are turned off. BS is relabelled between endorse and return, and endorseOrReturn reads that
// label back.
void frmPJsign::rowChanged()
{
    const int r = SuperGrid1->Row();
    // Callers that need a fresh state zero m_stateRow first, because an unchanged row number skips
    // all the work.
    if (r == m_stateRow)
        return;
    m_stateRow = r;
    if (m_closedMonth)
        return;
    for (const char *key : {"update", "delete", "TX", "BS", "ZC", "JS", "JX"})
        m_buttons.value(QLatin1String(key))->setEnabled(true);
    const QStringList row = currentRow();
    if (row.isEmpty())
        return;
    EngineContext ctx = SessionEngineContext();
    RowState state;
    try {
        state = StateOfRow(ctx, row);
    } catch (const KdError &) {
        return;
    }
    if (!state.changeable) {
        m_buttons.value(QStringLiteral("update"))->setEnabled(false);
        m_buttons.value(QStringLiteral("delete"))->setEnabled(false);
    }
    QAction *bs = m_buttons.value(QStringLiteral("BS"));
    bs->setText(state.op.bReturn ? QStringLiteral("退票") : QStringLiteral("背书"));
    bs->setToolTip(bs->text());
    m_buttons.value(QStringLiteral("TX"))->setEnabled(state.op.bDiscount);
    bs->setEnabled(state.op.bEndorse || state.op.bReturn);
    m_buttons.value(QStringLiteral("ZC"))->setEnabled(state.op.bTransfer);
    m_buttons.value(QStringLiteral("JS"))->setEnabled(state.op.bSettle);
    m_buttons.value(QStringLiteral("JX"))->setEnabled(state.op.bInterest);
}

// Opens an empty card. autoId is left as the card has it, and ok() saves a new note when it is 0
// and refreshes the register itself on success.
void frmPJsign::addNote()
{
    frmPJadd card(this, this);
    card.setWindowTitle(QStringLiteral("票据增加"));
    ModalSeam::execDialog(&card);
}

// Opens the card for the current note, editable or view only. The order is: read the stored note,
// ask any view-only question, lock the note and then its settlement, check the note against the
// listed copy, hold it, show the card, and free the locks.
void frmPJsign::changeNote()
{
    const QStringList row = currentRow();
    if (row.isEmpty()) {
        ShowMsg(QStringLiteral("请您选择要修改的票据"), MsgStyle::Warning);
        return;
    }
    EngineContext ctx = SessionEngineContext();
    const qint64 id = row.at(ColAutoId).toLongLong();
    StoredNote note = ReadStoredNote(ctx, id);
    if (!note.found) {
        ShowMsg(QStringLiteral("此票据已删除,请刷新"), MsgStyle::Warning);
        return;
    }
    // Only an opening note may lack a settlement id; any other note without one is refused here.
    if (!note.opening && !note.settleId.isValid()) {
        ShowMsg(QStringLiteral("找不到此票据所对应结算单,修改失败"), MsgStyle::Warning);
        return;
    }
    // Every question is asked before a lock is taken or once it is let go.
    const auto viewOnly = [](const QString &question) { return ShowMsg(question, MsgStyle::Question) == 6; };
    bool editable = true;
    // A non-empty question means the note can only be viewed. Declining it ends the change before
    // any lock is taken.
    if (const QString question = ViewOnlyQuestion(ctx, note); !question.isEmpty()) {
        if (!viewOnly(question))
            return;
        editable = false;
    }
    const QString user = gSession.cUserName, station = GetStationName();
    const QString type = note.type;
    const QVariant settleId = note.settleId;
    bool noteLocked = false, settleLocked = false;
    // Frees only the locks this call took and clears both flags, so a second call does nothing.
    const auto release = [&] {
        if (noteLocked)
            UnLockVouchID(ctx, type, id);
        if (settleLocked)
            UnLockVouchID(ctx, SettleType(ctx), settleId);
        noteLocked = settleLocked = false;
    };
    if (editable) {
        noteLocked = LockVouchID(ctx, type, QStringLiteral("修改"), user, station, id);
        // The settlement lock is tried only after the note lock succeeds. If either fails, both
        // are released before the question, so no lock is held while the clerk decides.
        settleLocked = noteLocked && LockVouchID(ctx, SettleType(ctx), QStringLiteral("修改"), user, station, settleId);
        if (!settleLocked) {
            // noteBusy picks the message: a failed note lock blames the note, otherwise the
            // settlement is blamed.
            const bool noteBusy = !noteLocked;
            release();
            if (!viewOnly(noteBusy ? QStringLiteral("此票据被锁定,只能查看,是否继续")
                                   : QStringLiteral("此票据对应的结算单被锁定,只能查看,是否继续")))
                return;
            editable = false;
        }
    }
    frmPJadd card(this, this);
    card.setWindowTitle(QStringLiteral("票据修改"));
    card.autoId = id;
    if (editable) {
        QString refusal;
        bool changed = false;
        try {
            // This may refresh the register. The note is then read again under the locks, and it
            // must keep the same type and settlement and raise no view-only question; otherwise
            // the change is refused.
            refusal = noteSinceListed(ctx, id, &changed);
            if (refusal.isEmpty()) {
                // the card shows the note as it stands under the locks: still changeable
                note = ReadStoredNote(ctx, id);
                if (!note.found || note.type != type || note.settleId != settleId
                    || !ViewOnlyQuestion(ctx, note).isEmpty())
                    refusal = NoteHeldTexts().changed;
            }
            // HoldNote gets the listed copy from m_shown. If noteSinceListed refreshed the
            // register, that copy is already the current one.
            if (refusal.isEmpty())
                card.held = HoldNote(ctx, m_shown.value(id), settleId);
        } catch (const KdError &e) {
            refusal = e.description();
        }
        // Any refusal, including a thrown KdError, frees the locks before the message and opens no
        // card.
        if (!refusal.isEmpty()) {
            release();
            ShowMsg(refusal, MsgStyle::Warning);
            return;
        }
        // The clerk is told once that the note differs from what was shown, and the change still
        // goes on.
        if (changed)
            ShowMsg(HeldDocument::changedSinceShownText(), MsgStyle::Information);
    }
    // Filled from the note as last read, so an editable card shows the copy read under the locks.
    card.fillFrom(note.card);
    card.setViewOnly(!editable);
    ModalSeam::execDialog(&card);
    // Only the locks this change took are freed.
    release();
}

// Tells whether the note changed since it was listed. Unchanged gives an empty refusal with
// *changed false, and a note missing from m_shown counts as changed. A changed note refreshes the
// register. If the note is still listed, *changed becomes true and the refusal stays empty. If
// not, the refusal reads "changed" when the note still exists and "gone" when it does not. The
// refresh may move the current row.
QString frmPJsign::noteSinceListed(EngineContext &ctx, qint64 id, bool *changed)
{
    *changed = false;
    const auto listed = m_shown.constFind(id);
    const HeldDocument::Since since =
        listed == m_shown.cend() ? HeldDocument::Since::Changed : listed->sinceShown(ctx);
    if (since == HeldDocument::Since::Unchanged)
        return {};
    refresh();
    // no longer one the query lists: gone, or changed past what the clerk asked for
    if (!m_shown.contains(id))
        return NoteExists(ctx, id) ? NoteHeldTexts().changed : NoteHeldTexts().gone;
    *changed = true;
    return {};
}

// Deletes the current note through DeleteNote, which asks the confirmation and receives the listed
// copy from m_shown. The context's messages are shown first, then a refusal's own message if it
// has one.
void frmPJsign::deleteNote()
{
    const QStringList row = currentRow();
    if (row.isEmpty()) {
        ShowMsg(QStringLiteral("请您选择要删除的票据"), MsgStyle::Warning);
        return;
    }
    EngineContext ctx = SessionEngineContext();
    QString message;
    const qint64 id = row.at(ColAutoId).toLongLong();
    // Asked before any lock: the note as listed is what the answer deletes.
    const DeleteOutcome outcome = DeleteNote(
        ctx, id,
        [&] {
            return ShowMsg(QStringLiteral("确认删除序号为 ") + row.at(ColNo) + QStringLiteral(" 的票据吗？"),
                           MsgStyle::Question)
                   == 6;
        },
        &message, m_shown.value(id));
    ShowMessages(ctx.messages);
    if (outcome == DeleteOutcome::Refused && !message.isEmpty())
        ShowMsg(message, MsgStyle::Warning);
    // refused: the register shows the notes as they now stand
    if (outcome != DeleteOutcome::Cancelled)
        refresh();
}

// Shared entry of the step actions. op names the step in messages and in the lock, and button is
// the action whose enabled state gates the step. The method rechecks the state, locks the note,
// checks it against the listed copy and opens the step dialog, which takes over the lock.
void frmPJsign::openNoteStep(const QString &op, const QString &button)
{
    // With only the heading row there is no note to act on.
    if (SuperGrid1->Rows() < 2)
        return;
    if (!button.isEmpty()) {
        // The state may have changed since the row was shown.
        m_stateRow = 0;
        rowChanged();
        // A button disabled after the fresh recompute means the note no longer allows this step.
        if (!m_buttons.value(button)->isEnabled()) {
            ShowMsg(QStringLiteral("其他人已处理此票据，请稍侯再试"), MsgStyle::Warning);
            return;
        }
    }
    const QStringList row = currentRow();
    if (row.isEmpty()) {
        ShowMsg(QStringLiteral("请您选择要") + op + QStringLiteral("的票据"), MsgStyle::Warning);
        return;
    }
    EngineContext ctx = SessionEngineContext();
    const qint64 id = row.at(ColAutoId).toLongLong();
    // The voucher type is read fresh from the store. An empty type is taken as the note having
    // been deleted.
    const QString type = ctx.db.Scalar(QStringLiteral("SELECT cVouchType FROM Ap_Note WHERE Auto_ID = ?"), {id}).toString();
    if (type.isEmpty()) {
        ShowMsg(QStringLiteral("此票据已被删除，请刷新"), MsgStyle::Warning);
        return;
    }
    // The lock carries op as its operation. On refusal the context's messages and the holder's
    // refusal text are shown.
    if (!LockVouchID(ctx, type, op, gSession.cUserName, GetStationName(), id)) {
        ShowMessages(ctx.messages);
        ShowMsg(VouchLockRefusal(ctx, QStringLiteral("网络上其他人正在处理此票据,请稍候再试！"), type, id),
                MsgStyle::Warning);
        return;
    }
    // The dialog works from the note as stored now; the clerk hears once
    // that it is not the note the register showed.
    QString refusal;
    bool changed = false;
    try {
        refusal = noteSinceListed(ctx, id, &changed);
    } catch (const KdError &e) {
        refusal = e.description();
    }
    // listed anew: the note may have left the list or no longer allow the step
    if (refusal.isEmpty() && changed
        && (currentRow().value(ColAutoId).toLongLong() != id
            || (!button.isEmpty() && !m_buttons.value(button)->isEnabled())))
        refusal = NoteHeldTexts().changed;
    // Every refusal frees the lock taken above before its message.
    if (!refusal.isEmpty()) {
        UnLockVouchID(ctx, type, id);
        ShowMsg(refusal, MsgStyle::Warning);
        return;
    }
    if (changed)
        ShowMsg(HeldDocument::changedSinceShownText(), MsgStyle::Information);
    // The dialog frees the note's lock when it closes.
    std::unique_ptr<frmNoteStep> dialog = NewNoteStep(op, this);
    // NewNoteStep may return no dialog for op; the lock is then freed here, since no dialog will
    // free it.
    if (dialog)
        ModalSeam::execDialog(dialog.get());
    else
        UnLockVouchID(ctx, type, id);
}

// Each step wrapper passes the step's name and its toolbar key.
void frmPJsign::settle()
{
    openNoteStep(QStringLiteral("结算"), QStringLiteral("JS"));
}

void frmPJsign::accrueInterest()
{
    openNoteStep(QStringLiteral("计息"), QStringLiteral("JX"));
}

void frmPJsign::transferOut()
{
    openNoteStep(QStringLiteral("转出"), QStringLiteral("ZC"));
}

void frmPJsign::discount()
{
    openNoteStep(QStringLiteral("贴现"), QStringLiteral("TX"));
}

void frmPJsign::endorseOrReturn()
{
    // The BS caption set by rowChanged decides between return and endorse.
    const bool isReturn = m_buttons.value(QStringLiteral("BS"))->text() == QStringLiteral("退票");
    openNoteStep(isReturn ? QStringLiteral("退票") : QStringLiteral("背书"), QStringLiteral("BS"));
}

// Sets the print caption, then prints, previews or exports the grid with kTemplate. An export
// first goes through PrepareGridExport with a format per amount and rate column, and a false
// answer cancels it.
void frmPJsign::PrnSet(int prntype)
{
    gPrnCaption.Caption = QStringLiteral("票据管理");
    if (prntype == PrintExport
        && !PrepareGridExport(this, SuperGrid1,
                              {{ColEndorsed, 5}, {ColFace, 5}, {ColRate, 7}, {ColBalance, 5}, {ColDiscRate, 7},
                               {ColInterest, 5}, {ColExpense, 5}, {ColAmount, 5}}))
        return;
    PrintReport(this, SuperGrid1, kTemplate, prntype, 1, 0);
}

// Puts every action's caption back to the table text, which also undoes the BS relabel made by
// rowChanged.
void frmPJsign::TBReDraw()
{
    for (const PjsignButton &b : kPjsignButtons)
        if (b.key)
            m_buttons.value(QLatin1String(b.key))->setText(QString::fromUtf8(b.caption));
}

// ---- frmPJadd ----------------------------------------------------------------

frmPJadd::frmPJadd(frmPJsign *registerWindow, QWidget *parent) : QDialog(parent), m_register(registerWindow)
{
    // Builds the card as a grid of labelled fields, two to a row. Each field filters its events
    // through this dialog for Enter, F2 and the focus-out check.
    setObjectName(QStringLiteral("frmPJadd"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *grid = new QGridLayout;
    const bool ar = gSession.isReceivables();
    QHash<QWidget *, QLabel *> labels;
    // labels maps each field to its label so the payables branch can hide both together.
    auto edit = [&](const QString &name, const QString &label, int row, int col) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->installEventFilter(this);
        e->setMinimumWidth(150);
        auto *l = new QLabel(label, this);
        labels.insert(e, l);
        grid->addWidget(l, row, col);
        grid->addWidget(e, row, col + 1);
        return e;
    };
    auto combo = [&](const QString &name, const QString &label, int row, int col) {
        auto *c = new QComboBox(this);
        c->setObjectName(name);
        c->installEventFilter(this);
        grid->addWidget(new QLabel(label, this), row, col);
        grid->addWidget(c, row, col + 1);
        return c;
    };
    Combo3 = combo(QStringLiteral("Combo3"), QStringLiteral("结算方式"), 0, 0);
    Edit1 = edit(QStringLiteral("Edit1"), QStringLiteral("收到日期"), 0, 2);
    Combo1 = combo(QStringLiteral("Combo1"), QStringLiteral("票据种类"), 1, 0);
    Edit2 = edit(QStringLiteral("Edit2"), QStringLiteral("票据编号"), 1, 2);
    Edit3 = edit(QStringLiteral("Edit3"), ar ? QStringLiteral("承兑单位") : QStringLiteral("收票单位"), 2, 0);
    Combo2 = combo(QStringLiteral("Combo2"), QStringLiteral("承兑银行"), 2, 2);
    Combo2->setEditable(true);
    // The editable bank list's own line also gets the filter, since keys and focus go to that line
    // rather than the combo.
    Combo2->lineEdit()->installEventFilter(this);
    Edit4 = edit(QStringLiteral("Edit4"), QStringLiteral("背书单位"), 3, 0);
    Edit5 = edit(QStringLiteral("Edit5"), QStringLiteral("背书金额"), 3, 2);
    Edit6 = edit(QStringLiteral("Edit6"), QStringLiteral("票据面值"), 4, 0);
    Edit7 = edit(QStringLiteral("Edit7"), QStringLiteral("票面利率(%)"), 4, 2);
    Edit8 = edit(QStringLiteral("Edit8"), QStringLiteral("签发日期"), 5, 0);
    Edit9 = edit(QStringLiteral("Edit9"), QStringLiteral("到期日"), 5, 2);
    Edit10 = edit(QStringLiteral("Edit10"), QStringLiteral("部门"), 6, 0);
    Edit11 = edit(QStringLiteral("Edit11"), QStringLiteral("业务员"), 6, 2);
    edtDigest = edit(QStringLiteral("edtDigest"), QStringLiteral("摘要"), 7, 0);
    if (!ar) {
        // Payables notes are issued: no receipt date, no endorser.
        for (QWidget *w : {static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Edit4), static_cast<QWidget *>(Edit5)}) {
            w->setEnabled(false);
            w->hide();
            labels.value(w)->hide();
        }
    }
    Combo1->addItems({QStringLiteral("商业承兑汇票"), QStringLiteral("银行承兑汇票")});
    Combo1->setCurrentIndex(0);
    EngineContext ctx = SessionEngineContext();
    Command7 = new QPushButton(QStringLiteral("确认"), this);
    Command7->setObjectName(QStringLiteral("Command7"));
    Command7->setAutoDefault(true);
    Command8 = new QPushButton(QStringLiteral("取消"), this);
    Command8->setObjectName(QStringLiteral("Command8"));
    Command8->setAutoDefault(true);
    // A failed lookup leaves the lists as far as they were filled. An empty settlement-style list
    // then disables confirm below.
    try {
        for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cSSName FROM SettleStyle WHERE bSSEnd = 1 ORDER BY cSSCode"));
             r.Next();)
            Combo3->addItem(r.Text(QStringLiteral("cSSName")));
        for (KdReader r = ctx.db.Query(QStringLiteral("SELECT cBName FROM bank")); r.Next();)
            Combo2->addItem(r.Text(QStringLiteral("cBName")));
    } catch (const KdError &) {
    }
    // The bank starts empty rather than on the first listed bank.
    Combo2->setCurrentText(QString());
    const QString table = QStringLiteral("Ap_Note");
    // Each text field is limited to the size of its Ap_Note column, with an explicit 30 given for
    // the bank.
    LimitToColumn(Edit2, ctx.db, table, QStringLiteral("cVouchID"));
    LimitToColumn(Combo2->lineEdit(), ctx.db, table, QStringLiteral("cBank"), 30);
    LimitToColumn(edtDigest, ctx.db, table, QStringLiteral("cDigest"));
    if (Combo3->count() == 0) {
        ShowMsg(QStringLiteral("结算方式表尚未输入"), MsgStyle::Information);
        Command7->setEnabled(false);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command7);
    buttons->addWidget(Command8);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    connect(Command7, &QPushButton::clicked, this, &frmPJadd::ok);
    connect(Command8, &QPushButton::clicked, this, &QDialog::reject);
    Combo3->setFocus();
}

// Copies a stored card into the fields. The settlement style is set only when the card names one;
// otherwise the list keeps its current entry.
void frmPJadd::fillFrom(const NoteCard &c)
{
    Edit1->setText(c.receiptDate);
    Combo1->setCurrentText(c.kindName);
    Edit2->setText(c.number);
    Edit3->setText(c.dw);
    Combo2->setCurrentText(c.bank);
    Edit4->setText(c.endorser);
    Edit5->setText(c.endorsed);
    Edit6->setText(c.face);
    Edit7->setText(c.rate);
    Edit8->setText(c.signDate);
    Edit9->setText(c.expireDate);
    Edit10->setText(c.dept);
    Edit11->setText(c.person);
    edtDigest->setText(c.digest);
    if (!c.ssName.isEmpty())
        Combo3->setCurrentText(c.ssName);
}

// Only the confirm button is turned off; the fields stay editable, but nothing can be saved.
void frmPJadd::setViewOnly(bool viewOnly)
{
    Command7->setEnabled(!viewOnly);
}

// Enter moves the focus on, starting from the bank combo's own line when the combo is the target.
// F2 opens a calendar for the date fields or a reference pick for the code fields, and both keys
// are consumed. On focus-out, unless focus goes to Cancel or the window or a popup takes it,
// checkField runs and a false result puts the focus back.
bool frmPJadd::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *field = qobject_cast<QLineEdit *>(watched);
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            MoveFocusNext(watched == Combo2 ? Combo2->lineEdit() : static_cast<QWidget *>(watched), this);
            return true;
        }
        if (key == Qt::Key_F2 && field) {
            QString chosen;
            if (field == Edit1 || field == Edit8 || field == Edit9) {
                KdCalendar calendar(this);
                calendar.SetCaption(field == Edit1 ? QStringLiteral("收到日期")
                                                   : field == Edit8 ? QStringLiteral("签发日期") : QStringLiteral("到期日"));
                calendar.SetDateSeparator(QStringLiteral("-"));
                calendar.SetStartDate(field->text());
                chosen = calendar.ShowDate(field);
            } else if (field == Edit3) {
                chosen = SelectRef(gSession.isReceivables() ? 0 : 1);
            } else if (field == Edit4) {
                chosen = SelectRef(0);
            } else if (field == Edit10) {
                chosen = SelectRef(9);
            } else if (field == Edit11) {
                chosen = SelectRef(10);
            } else if (field == edtDigest) {
                chosen = SelectRef(15);
            }
            if (!chosen.isEmpty())
                field->setText(chosen);
            return true;
        }
    }
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (event->type() == QEvent::FocusOut && field && QApplication::focusWidget() != Command8) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // The refocus is posted with a zero timer, so it runs after the focus change in progress
        // has finished.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !checkField(field))
            QTimer::singleShot(0, field, [field] { field->setFocus(); });
    }
    return QDialog::eventFilter(watched, event);
}

// Checks and normalizes a field the clerk left, and always accepts an empty field. An invalid
// receipt date keeps the focus, while invalid sign and expiry dates only warn. Unit, endorser,
// department and person codes are replaced by the looked-up text, and an unknown code keeps the
// focus. Amounts that parse are regrouped with two decimals; one that does not parse is left as
// typed.
bool frmPJadd::checkField(QLineEdit *field)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return true;
    EngineContext ctx = SessionEngineContext();
    const auto refuse = [](const QString &message, bool keepFocus) {
        ShowMsg(message, MsgStyle::Information);
        return !keepFocus;
    };
    if (field == Edit1 || field == Edit8 || field == Edit9) {
        const QString date = NormalizeDate(text, false);
        if (date.isEmpty())
            return refuse(field == Edit1   ? QStringLiteral("收到日期非法")
                          : field == Edit8 ? QStringLiteral("签发日期非法")
                                           : QStringLiteral("到期日非法"),
                          field == Edit1);
        field->setText(date);
    } else if (field == Edit3 || field == Edit4) {
        const QString code = field == Edit4 ? GetCusName(ctx, text, 1) : GetDwNameEx(ctx, text, 1);
        if (code.isEmpty())
            return refuse((field == Edit3 ? QStringLiteral("单位") : QStringLiteral("背书单位")) + text
                              + QStringLiteral("不存在"),
                          true);
        field->setText(code);
    } else if (field == Edit10 || field == Edit11) {
        const QString name = field == Edit10 ? GetDepName(ctx, text, 0) : GetPersonName(ctx, text, 0);
        if (name.isEmpty())
            return refuse((field == Edit10 ? QStringLiteral("部门") : QStringLiteral("业务员")) + text
                              + QStringLiteral("不存在"),
                          true);
        field->setText(name);
    } else if (field == Edit5 || field == Edit6) {
        bool ok = false;
        const Money amount = Money::fromString(text, &ok);
        if (ok)
            field->setText(amount.toGroupedString(2));
    }
    return true;
}

// Reads the fields into a NoteCard. The bank is the combo's text, so a typed bank not in the list
// is kept.
NoteCard frmPJadd::card() const
{
    NoteCard c;
    c.receiptDate = Edit1->text();
    c.ssName = Combo3->currentText();
    c.kindName = Combo1->currentText();
    c.number = Edit2->text();
    c.dw = Edit3->text();
    c.bank = Combo2->currentText();
    c.endorser = Edit4->text();
    c.endorsed = Edit5->text();
    c.face = Edit6->text();
    c.rate = Edit7->text();
    c.signDate = Edit8->text();
    c.expireDate = Edit9->text();
    c.dept = Edit10->text();
    c.person = Edit11->text();
    c.digest = edtDigest->text();
    return c;
}

// Maps the field CheckCard names to its edit, and the bank to the combo's line. None or any other
// value gives null, and ok() then moves no focus.
QLineEdit *frmPJadd::fieldOf(CardField field) const
{
    switch (field) {
    case CardField::Receipt: return Edit1;
    case CardField::Number: return Edit2;
    case CardField::Dw: return Edit3;
    case CardField::Endorser: return Edit4;
    case CardField::Endorsed: return Edit5;
    case CardField::Face: return Edit6;
    case CardField::Rate: return Edit7;
    case CardField::Sign: return Edit8;
    case CardField::Expire: return Edit9;
    case CardField::Dept: return Edit10;
    case CardField::Person: return Edit11;
    case CardField::Bank: return Combo2->lineEdit();
    case CardField::Digest: return edtDigest;
    default: return nullptr;
    }
}

// Checks the card with CheckCard and, on refusal, focuses and selects the field it names. A card
// whose autoId is 0 is saved as a new note; any other is saved as a change with the held copy. On
// success the register is refreshed, the saved note is selected and the dialog closes.
void frmPJadd::ok()
{
    EngineContext ctx = SessionEngineContext();
    NoteCard c = card();
    CardField focus = CardField::None;
    QString message;
    try {
        message = CheckCard(ctx, c, autoId, &focus);
    } catch (const KdError &e) {
        message = e.description();
    }
    // Written back before the refusal check, so the endorsed amount as CheckCard left it shows
    // either way.
    Edit5->setText(c.endorsed);
    if (!message.isEmpty()) {
        ShowMsg(message, MsgStyle::Information);
        if (QLineEdit *f = fieldOf(focus)) {
            f->setFocus();
            f->selectAll();
        }
        return;
    }
    QString error;
    qint64 id = autoId;
    if (autoId == 0)
        id = SaveNewNote(ctx, c, &error);
    else if (!SaveNoteChange(ctx, c, autoId, held, &error))
        id = 0;
    // An id of 0 means failure on both paths. Without an error text the stock save-failed text is
    // shown, and the card stays open.
    if (id == 0) {
        ShowMsg(error.isEmpty() ? Text::SaveFailed : error, MsgStyle::Information);
        return;
    }
    // The refresh runs before accept, so the register already lists the saved note when the card
    // closes.
    if (m_register) {
        m_register->refresh();
        m_register->selectNote(id);
    }
    accept();
}

// ---- frmNoteStep / frmPJsettle ----------------------------------------------------

frmNoteStep::frmNoteStep(frmPJsign *registerWindow, const QString &name, const QString &caption, QWidget *parent)
    : QDialog(parent), m_register(registerWindow), m_caption(caption)
{
    // Base of the step dialogs. A subclass adds its rows and then calls finishLayout. The first
    // field added becomes the date field, prefilled with the login date. The note lock taken by
    // openNoteStep is freed once by releaseNote, either from booked or from the destructor.
    setObjectName(name);
    setWindowTitle(caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // the register has just locked the note for this step
    const qint64 autoId = registerWindow->currentRow().value(ColAutoId).toLongLong();
    EngineContext ctx = SessionEngineContext();
    try {
        // The note is taken from the register's current row, so the dialog must be built while
        // that row is the locked note.
        m_note = StepNoteOf(ctx, autoId);
    } catch (const KdError &) {
        m_note.autoId = autoId;   // held by nothing: the posting refuses it
    }
    m_grid = new QGridLayout;
}

frmNoteStep::~frmNoteStep()
{
    releaseNote();
}

// Frees the note lock at most once. m_released is set first, so a failure is not retried. The type
// is read again because UnLockVouchID needs it; a deleted note or a KdError leaves nothing to
// free.
void frmNoteStep::releaseNote()
{
    if (m_released)
        return;
    m_released = true;
    EngineContext ctx = SessionEngineContext();
    try {
        const QString type =
            ctx.db.Scalar(QStringLiteral("SELECT cVouchType FROM Ap_Note WHERE Auto_ID = ?"), {m_note.autoId}).toString();
        if (!type.isEmpty())
            UnLockVouchID(ctx, type, m_note.autoId);
    } catch (const KdError &) {
    }
}

// Appends a labelled field on the grid's next row. The first field added becomes m_date.
QLineEdit *frmNoteStep::addField(const QString &name, const QString &label)
{
    auto *field = new QLineEdit(this);
    field->setObjectName(name);
    field->installEventFilter(this);
    field->setMinimumWidth(150);
    const int row = m_grid->rowCount();
    m_grid->addWidget(new QLabel(label, this), row, 0);
    m_grid->addWidget(field, row, 1);
    if (!m_date) {
        m_date = field;
        m_date->setText(NormalizeDate(gSession.dLoginDate, false));
    }
    return field;
}

// An empty label leaves column 0 of that row empty.
void frmNoteStep::addRow(const QString &label, QWidget *control)
{
    const int row = m_grid->rowCount();
    if (!label.isEmpty())
        m_grid->addWidget(new QLabel(label, this), row, 0);
    m_grid->addWidget(control, row, 1);
}

// An editable combo's own line also gets the filter, so Enter and focus-out reach this dialog from
// it.
QComboBox *frmNoteStep::addCombo(const QString &name, const QString &label, bool editable)
{
    auto *combo = new QComboBox(this);
    combo->setObjectName(name);
    combo->setEditable(editable);
    combo->installEventFilter(this);
    if (editable)
        combo->lineEdit()->installEventFilter(this);
    combo->setMinimumWidth(150);
    addRow(label, combo);
    return combo;
}

// Null is ignored. A line edit also gets its text selected, so typing replaces it.
void frmNoteStep::focusField(QWidget *field)
{
    if (!field)
        return;
    field->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->selectAll();
}

// Must be called after the rows are added. It places m_grid above the buttons, connects confirm to
// the virtual ok(), and focuses the date field if there is one.
void frmNoteStep::finishLayout()
{
    cmdOk = new QPushButton(QStringLiteral("确认"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setAutoDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(m_grid);
    layout->addLayout(buttons);
    connect(cmdOk, &QPushButton::clicked, this, [this] { ok(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (m_date)
        m_date->setFocus();
}

// An empty date is replaced by the login date before it is returned. m_date must exist, so the
// subclass must have added at least one field.
QString frmNoteStep::dateText()
{
    if (m_date->text().trimmed().isEmpty())
        m_date->setText(NormalizeDate(gSession.dLoginDate, false));
    return m_date->text();
}

// Ends a step. cancelNo is the booking's number, empty when posting failed. On success the clerk
// may make the voucher at once for procStyle and cancelNo. Either way the register is refreshed
// and the dialog accepted.
void frmNoteStep::booked(const QString &procStyle, const QString &cancelNo)
{
    // The step is booked or refused: the note is nobody's while the question waits.
    releaseNote();
    if (!cancelNo.isEmpty()) {
        if (ShowMsg(QStringLiteral("是否立即制单"), MsgStyle::Question) == 6)
            MakeVoucherNowUi(procStyle, cancelNo);
    } else {
        ShowMsg(Text::PostFailed, MsgStyle::Plain);
    }
    // The register shows the note as it now stands, the booked step and the balances.
    m_register->refresh();
    accept();
}

// Only the date field is checked here, and an invalid date keeps the focus. The message takes the
// caption's last two characters: the caption 票据结算 gives 结算日期非法.
bool frmNoteStep::checkField(QLineEdit *field)
{
    if (field != m_date || field->text().trimmed().isEmpty())
        return true;
    const QString date = NormalizeDate(field->text(), false);
    if (date.isEmpty()) {
        ShowMsg(m_caption.right(2) + QStringLiteral("日期非法"), MsgStyle::Warning);
        return false;
    }
    field->setText(date);
    return true;
}

// Enter on a combo steps on from its own line when it is editable. F2 on a field in m_accounts
// picks a subject. Enter on a line edit moves on, and F2 on the date field opens the calendar
// under the dialog's caption. The focus-out check works as in the card, except that leaving for
// Cancel skips it.
bool frmNoteStep::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (auto *combo = qobject_cast<QComboBox *>(watched); combo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // An editable list's own line is next in the chain: step from it.
            MoveFocusNext(combo->lineEdit() ? static_cast<QWidget *>(combo->lineEdit()) : combo, this);
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && field && m_accounts.contains(field)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F2) {
        const QString code = PickSubject(this, field->text());
        if (!code.isEmpty())
            field->setText(code);
        return true;
    }
    if (event->type() == QEvent::KeyPress && field) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            MoveFocusNext(field, this);
            return true;
        }
        if (key == Qt::Key_F2 && field == m_date) {
            KdCalendar calendar(this);
            calendar.SetCaption(m_caption);
            calendar.SetDateSeparator(QStringLiteral("-"));
            calendar.SetStartDate(field->text());
            const QString chosen = calendar.ShowDate(field);
            if (!chosen.isEmpty())
                field->setText(chosen);
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut && field && QApplication::focusWidget() != cmdCancel) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !checkField(field))
            QTimer::singleShot(0, field, [field] { field->setFocus(); });
    }
    return QDialog::eventFilter(watched, event);
}

// Settlement dialog with the date, amount, interest, expense and account fields in that order. The
// date is added first, so addField makes it m_date.
frmPJsettle::frmPJsettle(frmPJsign *registerWindow, QWidget *parent)
    : frmNoteStep(registerWindow, QStringLiteral("frmPJsettle"), QStringLiteral("票据结算"), parent)
{
    addField(QStringLiteral("Edit1_0"), QStringLiteral("结算日期"));
    m_amount = addField(QStringLiteral("Edit1_1"), QStringLiteral("结算金额"));
    m_interest = addField(QStringLiteral("Edit1_2"), QStringLiteral("利    息"));
    m_expense = addField(QStringLiteral("Edit1_3"), QStringLiteral("费    用"));
    m_account = addField(QStringLiteral("Edit1_4"), QStringLiteral("结算科目"));
    finishLayout();
}

// An amount that does not parse keeps the focus. A parsed amount is rewritten with two decimals.
// Every other field falls through to the base date check.
bool frmPJsettle::checkField(QLineEdit *field)
{
    if (field == m_amount && !field->text().trimmed().isEmpty()) {
        bool ok = false;
        const Money amount = Money::fromString(field->text().trimmed(), &ok);
        if (!ok) {
            // what was typed stays, to be mended
            ShowMsg(NotANumberRefusal(QStringLiteral("结算金额")), MsgStyle::Warning);
            return false;
        }
        field->setText(amount.toString(2));
        return true;
    }
    return frmNoteStep::checkField(field);
}

// Checks the settlement with CheckSettlement and, on refusal, focuses the field it names.
// Otherwise PostSettlement books it, and a KdError counts as a failed post. booked then gets
// procStyle 9A and the returned number.
void frmPJsettle::ok()
{
    EngineContext ctx = SessionEngineContext();
    const Settlement s{dateText(), m_amount->text(), m_interest->text(), m_expense->text(), m_account->text()};
    SettleField focus = SettleField::None;
    QString message;
    try {
        message = CheckSettlement(ctx, m_note, s, nullptr, &focus);
    } catch (const KdError &e) {
        message = e.description();
    }
    if (!message.isEmpty()) {
        ShowMsg(message, MsgStyle::Warning);
        // Matched on the exact message text, so that refusal alone also resets the amount to zero.
        if (message == QStringLiteral("处理日期应大于等于签发日期"))
            m_amount->setText(QStringLiteral("0.00"));
        if (focus == SettleField::Date)
            m_date->setFocus();
        else if (focus == SettleField::Amount)
            m_amount->setFocus();
        else if (focus == SettleField::Account)
            m_account->setFocus();
        return;
    }
    // Confirm stays disabled from here on, since booked always accepts the dialog.
    cmdOk->setEnabled(false);
    QString error, no;
    try {
        no = PostSettlement(ctx, m_note, s, &error);
    } catch (const KdError &) {
        no.clear();
    }
    ShowMessages(ctx.messages);
    booked(QStringLiteral("9A"), no);
}
