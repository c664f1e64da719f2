/*
 * Shows the outcome of a batch run in two linked dialogs: frmRmtMsg, a summary of selected,
 * succeeded and failed counts, and frmNoImport, the grid of failed items that its ">>" button
 * opens. The mode (iType) picks the captions, columns and label texts from fixed tables. For an
 * import, the summary opens the transfer file itself, counts its Ap_CloseBill rows and fills the
 * grid from them. For the other modes, the caller fills the grid first and the failed count is its
 * row count. The summary registers with the list, so the list's close box only hides it while the
 * summary is open.
 */
#include "commonui/resultdialogs.h"

#include "common/sessioncontext.h"
#include "common/values.h"
#include "kit/connectinfo.h"
#include "commonui/msgbox.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/kdgrid.h"
#include "platform/modalseam.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// A grid heading and its width in twips; a null caption takes the counterparty word of the
// session.
struct Column
{
    const char *caption;
    int width;   // twips
};

// The heading depends on whether the session flag is "AR".
QString counterpartyWord()
{
    return gSession.cFlag == QLatin1String("AR") ? QStringLiteral("客户") : QStringLiteral("供应商");
}

// A mode outside 0 to 4 gets the import wording.
QString captionOf(int mode)
{
    switch (mode) {
    case ResultMode::Import: return QStringLiteral("导入不成功单据");
    case ResultMode::Audit: return QStringLiteral("审核不成功单据");
    case ResultMode::CancelAudit: return QStringLiteral("弃审不成功单据");
    case ResultMode::Transfer: return QStringLiteral("转账信息");
    case ResultMode::Delete: return QStringLiteral("删除不成功单据");
    default: return QStringLiteral("导入未成功单据");
    }
}

// For an import, column 4 has a null caption, which counterpartyWord fills. An unknown mode gets
// no columns, and load turns that into one untitled column.
QList<Column> columnsOf(int mode)
{
    switch (mode) {
    case ResultMode::Import:
        return {{"导入不成功原因", 2000}, {"单据类型", 1000}, {"单据编号", 1200}, {"单据日期", 1000}, {nullptr, 1600},
                {"结算方式", 1000}, {"科目", 1200}, {"币种", 800}, {"汇率", 1200}, {"原币金额", 1400},
                {"本币金额", 1400}, {"银行账号", 1600}, {"票据号", 1600}, {"项目", 800}, {"部门", 1000},
                {"业务员", 800}, {"制单人", 800}, {"备注", 1000}};
    case ResultMode::Audit:
        return {{"单据类型", 1500}, {"单据编号", 1200}, {"审核不成功原因", 5000}};
    case ResultMode::CancelAudit:
        return {{"单据类型", 1500}, {"单据编号", 1200}, {"弃审不成功原因", 5000}};
    case ResultMode::Transfer:
        return {{"单位编码", 1200}, {"单位名称", 2800}, {"转账成功金额或转账不成功原因", 5000}};
    case ResultMode::Delete:
        return {{"单据类型", 1500}, {"单据编号", 1200}, {"删除不成功原因", 5000}};
    default:
        return {};
    }
}

// "本次审核选中单据[" n "]张" and its two siblings by mode.
QString labelText(int mode, int line, int n)
{
    // The row is the mode and the column is the label line (0 selected, 1 succeeded, 2 failed).
    // The mode indexes the table directly, so only modes 0 to 4 may reach here. For example,
    // labelText(Audit, 2, 3) gives "本次审核未成功单据[3]张".
    static const char *const kTexts[5][3] = {
        {"本次导入选中单据[", "本次导入成功单据[", "本次导入未成功单据["},
        {"本次审核选中单据[", "本次审核成功单据[", "本次审核未成功单据["},
        {"本次弃审选中单据[", "本次弃审成功单据[", "本次弃审未成功单据["},
        {"本次转账单位有[", "本次转账成功单位[", "本次转账未成功单位["},
        {"本次删除选中单据[", "本次删除成功单据[", "本次删除未成功单据["},
    };
    // A transfer counts units, so its unit is 个; the other modes count documents with 张.
    const QString unit = mode == ResultMode::Transfer ? QStringLiteral("]个") : QStringLiteral("]张");
    return QString::fromUtf8(kTexts[mode][line]) + QString::number(n) + unit;
}

// An amount of the transfer file, whatever type its column was made with.
// A refused document may be refused for an amount the file does not hold
// as one: that reads as blank.
QString fileAmount(const KdReader &row, const QString &column)
{
    // A value that cannot be read as an amount raises KdError and shows as blank instead of ending
    // the listing.
    try {
        return row.Amount(column).toGroupedString();
    } catch (const KdError &) {
        return {};
    }
}

// The list opens on its first row and column, with every column as wide
// as what it holds and the window as wide as the columns. A reason is one
// sentence, often longer than a grid's usual widest column.
void showFromFirstColumn(frmNoImport &failures)
{
    KdGrid *grid = failures.KDGrid1();
    // The columns are fitted to their text first, so the widths summed below include it.
    grid->FitColsToText(640);
    grid->SetLeftCol(0);
    grid->SetCol(0);
    // Row 0 is the heading, so row 1 is made current only when there is a data row.
    if (grid->Rows() > 1)
        grid->SetRow(1);
    int width = 0;
    for (int col = 0; col < grid->Cols(); ++col)
        width += Twips::toPixels(grid->ColWidth(col), grid);
    // 1280 pixels stand in for the screen width when the window has no screen yet.
    const int screen = failures.screen() ? failures.screen()->availableGeometry().width() : 1280;
    // The window is the columns plus a 40-pixel margin, never narrower than it is now and at most
    // the screen less 80. For example, 900 px of columns, a 640 px window and a 1920 px screen
    // give clamp(940, 640, 1840) = 940.
    failures.resize(std::clamp(width + 40, failures.width(), std::max(failures.width(), screen - 80)), failures.height());
}

// These are the modes whose counts come from the failure list; Import and unknown modes do not.
bool countsFromList(int mode)
{
    return mode == ResultMode::Audit || mode == ResultMode::CancelAudit || mode == ResultMode::Transfer
           || mode == ResultMode::Delete;
}

} // namespace

// ---- frmNoImport ----------------------------------------------------------

frmNoImport::frmNoImport(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNoImport"));
    setWindowTitle(QStringLiteral("导入未成功单据"));
    m_grid = new KdGrid(this);
    m_grid->setObjectName(QStringLiteral("KDGrid1"));
    QFont font(QStringLiteral("宋体"), 9);
    font.setBold(false);
    m_grid->setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    // This starting size is the lower bound that showFromFirstColumn keeps for the width.
    resize(640, 320);
}

KdGrid *frmNoImport::KDGrid1()
{
    // Every grid access goes through load, so the headings exist before any row is added.
    load();
    return m_grid;
}

int frmNoImport::failedCount()
{
    // The heading row is not counted, so an empty list gives 0.
    return KDGrid1()->Rows() - 1;
}

void frmNoImport::load()
{
    // Headings are built only once, so changing iType after the first access does not re-head the
    // grid.
    if (m_loaded)
        return;
    m_loaded = true;
    setWindowTitle(captionOf(iType));
    const QList<Column> columns = columnsOf(iType);
    // There is at least one column, even for a mode with no columns.
    m_grid->SetCols(int(qMax<qsizetype>(1, columns.size())));
    m_grid->SetRows(1);
    m_grid->SetFixedRows(1);
    m_grid->SetFixedCols(0);
    for (int col = 0; col < columns.size(); ++col) {
        const Column &c = columns[col];
        m_grid->SetTextMatrix(0, col, c.caption ? QString::fromUtf8(c.caption) : counterpartyWord());
        m_grid->SetColWidth(col, c.width);
        // the rate and the two amounts of an import line
        m_grid->SetColAlignment(col, iType == ResultMode::Import && col >= 8 && col <= 10 ? 1 : 0);
    }
}

void frmNoImport::showEvent(QShowEvent *event)
{
    // The window is resized before the base class shows it, on every show, including each
    // reopening from ">>".
    showFromFirstColumn(*this);
    QDialog::showEvent(event);
}

void frmNoImport::closeEvent(QCloseEvent *event)
{
    // Only hidden: the summary shows it again. The log-off flag stays as it
    // is, as no log-off asked for this close.
    if (countsFromList(iType) && m_summary && m_summary->isVisible()) {
        // Ignoring the close keeps the dialog and its rows for the next ">>". Once Show has
        // cleared the summary, the close goes through.
        hide();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- frmRmtMsg ------------------------------------------------------------

frmRmtMsg::frmRmtMsg(frmNoImport &failures, QWidget *parent)
    : QDialog(parent), m_failures(failures)
{
    setObjectName(QStringLiteral("frmRmtMsg"));
    setWindowTitle(QStringLiteral("提示"));
    // The labels start in the import wording with empty counts; load replaces them for every mode
    // except unknown ones.
    m_lblSelected = new QLabel(QStringLiteral("本次导入选中单据[]张"), this);
    m_lblSelected->setObjectName(QStringLiteral("lblSelected"));
    m_lblSuccess = new QLabel(QStringLiteral("本次导入成功单据[]张"), this);
    m_lblSuccess->setObjectName(QStringLiteral("lblSuccess"));
    m_lblFailed = new QLabel(QStringLiteral("本次导入未成功单据[]张"), this);
    m_lblFailed->setObjectName(QStringLiteral("lblFailed"));
    m_cmdFailed = new QPushButton(QStringLiteral(">>"), this);
    m_cmdFailed->setObjectName(QStringLiteral("cmdFailed"));
    // Without auto-default, Enter goes to OK rather than to ">>".
    m_cmdFailed->setAutoDefault(false);
    m_cmdOK = new QPushButton(QStringLiteral("确 认"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setDefault(true);
    connect(m_cmdFailed, &QPushButton::clicked, this, &frmRmtMsg::showFailures);
    connect(m_cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    for (QLabel *label : {m_lblSelected, m_lblSuccess, m_lblFailed})
        layout->addWidget(label);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdFailed);
    buttons->addWidget(m_cmdOK);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumWidth(320);
}

frmRmtMsg::~frmRmtMsg()
{
    // The transfer file is also released when the summary is destroyed without Show running to its
    // end.
    closeTransferFile();
}

int frmRmtMsg::Show()
{
    load();
    // While this summary is open, the list's close box only hides the list.
    m_failures.setSummary(this);
    const int result = ModalSeam::execDialog(this);
    // Closing the summary closes its failure list for good.
    if (countsFromList(iType)) {
        // The summary is cleared first so that the close below really closes the list instead of
        // hiding it.
        m_failures.setSummary(nullptr);
        m_failures.close();
    }
    // The import file stays open through the modal run so that ">>" can still read it.
    closeTransferFile();
    return result;
}

void frmRmtMsg::load()
{
    if (iType == ResultMode::Import) {
        closeTransferFile();
        // a received file is read as outside input
        ConnectInfo file = ConnectInfo::parse(QStringLiteral("Driver=SQLite"));
        file.setValue(QStringLiteral("Database"), cDBName);
        file.setValue(QStringLiteral("Untrusted"), QStringLiteral("1"));
        m_file = std::make_unique<KdDatabase>();
        m_file->Open(file.toString());
        // This counts the file's Ap_CloseBill rows that meet the given condition.
        const auto count = [this](const char *condition) {
            return m_file->Scalar(QStringLiteral("SELECT COUNT(*) FROM Ap_CloseBill WHERE ") + QLatin1String(condition))
                .toInt();
        };
        // Rows with iImported NULL are not part of the run. For example, rows with 1, 1, 0 and
        // NULL give 3 selected, 2 succeeded and 1 failed.
        m_selected = count("iImported IS NOT NULL");
        m_success = count("iImported = 1");
        m_failed = count("iImported = 0");
    } else if (countsFromList(iType)) {
        m_selected = g_iSelectedCount;
        m_failed = m_failures.failedCount();
        // For example, 10 selected with 3 listed failures gives 7 succeeded.
        m_success = m_selected - m_failed;
    } else {
        return;   // the labels keep their design texts
    }
    // ">>" is enabled only when there is a failure to show.
    m_cmdFailed->setEnabled(m_failed > 0);
    m_lblSelected->setText(labelText(iType, 0, m_selected));
    m_lblSuccess->setText(labelText(iType, 1, m_success));
    m_lblFailed->setText(labelText(iType, 2, m_failed));
}

void frmRmtMsg::showFailures()
{
    m_cmdOK->setFocus();
    if (iType == ResultMode::Import) {
        try {
            // A file that cannot be read gives a warning and the list stays closed.
            listImportFailures();
        } catch (const KdError &e) {
            ShowMsg(e.description(), MsgStyle::Warning);
            return;
        }
    }
    // The list takes this summary's mode and registration before it opens, so its close box only
    // hides it.
    m_failures.iType = iType;
    m_failures.setSummary(this);
    ModalSeam::execDialog(&m_failures);
}

void frmRmtMsg::listImportFailures()
{
    // There is no file unless load opened one for an import.
    if (!m_file)
        return;
    KdGrid *grid = m_failures.KDGrid1();
    grid->SetRows(1);   // ">>" again lists the file once more, not twice
    // Ordering by rowid lists the failures in the file's order.
    KdReader rs = m_file->Query(QStringLiteral("SELECT * FROM Ap_CloseBill WHERE iImported = 0 ORDER BY rowid"));
    const auto text = [&rs](const char *field) { return NullToEmpty(rs.Value(QLatin1String(field))); };
    while (rs.Next()) {
        // The item name shows only when both the code and the item code are present.
        const bool item = !rs.IsNull(QStringLiteral("cCode")) && !rs.IsNull(QStringLiteral("csItemCode"));
        // The cells follow the import columns of columnsOf. A cVouchType of "48" shows as 收款单 and
        // any other value as 付款单, and the rate is given to 8 decimals.
        const QStringList cells{
            text("cMsg"),
            text("cVouchType") == QLatin1String("48") ? QStringLiteral("收款单") : QStringLiteral("付款单"),
            text("cVouchID"),
            rs.Date(QStringLiteral("dVouchDate")).toString(QStringLiteral("yyyy-MM-dd")),
            text("cDwName"),
            text("cSSName"),
            text("cCode"),
            text("cexch_name"),
            FormatFixed(rs.Value(QStringLiteral("iexchrate")), 8),
            fileAmount(rs, QStringLiteral("iAmount_f")),
            fileAmount(rs, QStringLiteral("iAmount")),
            text("cBankAccount"),
            text("cNoteNo"),
            item ? text("cItemName") : QString(),
            text("cDepName"),
            text("cPersonName"),
            text("cOperator"),
            text("cDigest"),
        };
        grid->AddRowText(cells.join(u'\t'));
    }
}

void frmRmtMsg::closeTransferFile()
{
    // This can be called repeatedly; resetting an empty pointer does nothing.
    m_file.reset();
}

void ShowBatchResult(QWidget *parent, int mode, int selected, const QStringList &failures)
{
    // The list is declared before the summary, so it outlives it, as frmRmtMsg requires.
    frmNoImport list(parent);
    list.iType = mode;
    for (const QString &line : failures)
        list.KDGrid1()->AddRowText(line);
    frmRmtMsg summary(list, parent);
    summary.iType = mode;
    summary.g_iSelectedCount = selected;
    summary.Show();
}
