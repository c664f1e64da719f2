/*
 * Runs a modal pick list over database rows. Show builds the base query, which is either the
 * caller's query or a known archive's columns, and folds the filter into its WHERE. It reads the
 * column names from an empty result of that query, heads the grid and runs the dialog. search
 * refills the grid each time the find box changes. In multi mode column 0 holds tick marks and
 * dataCol shifts every field one column right. On acceptance chosenCodes gathers the codes, and
 * Show re-reads those rows by their first column.
 */
#include "platform/controls/kdrefwindow.h"

#include "platform/controls/controlunits.h"
#include "platform/controls/kdgrid.h"
#include "kit/kderror.h"
#include "platform/modalseam.h"
#include "kit/kdlike.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// One known archive: table name, window title, and comma lists of column names and their captions,
// the first two being code and name.
struct Archive
{
    const char *name;
    const char *title;
    const char *columns;       // code, name, further columns
    const char *captions;
};

const Archive archives[] = {
    {"Customer", "客户参照", "cCusCode,cCusName,cCusAbbName", "客户编码,客户名称,客户简称"},
    {"Vendor", "供应商参照", "cVenCode,cVenName,cVenAbbName", "供应商编码,供应商名称,供应商简称"},
    {"Inventory", "存货参照", "cInvCode,cInvName,cInvStd,cInvM_Unit", "存货编码,存货名称,规格型号,计量单位"},
    {"Person", "职员参照", "cPersonCode,cPersonName,cDepCode", "职员编码,职员名称,部门编码"},
    {"CustomerClass", "客户分类参照", "cCCCode,cCCName", "客户分类编码,客户分类名称"},
    {"VendorClass", "供应商分类参照", "cVCCode,cVCName", "供应商分类编码,供应商分类名称"},
    {"DistrictClass", "地区分类参照", "cDCCode,cDCName", "地区分类代码,地区分类名称"},
    {"InventoryClass", "存货分类参照", "cInvCCode,cInvCName", "存货分类编码,存货分类名称"},
    {"Department", "部门参照", "cDepCode,cDepName", "部门编码,部门名称"},
    {"PayCondition", "付款条件参照", "cPayCode,cPayName", "付款方式代码,付款方式名称"},
    {"GL_bdigest", "常用摘要参照", "cId,cText", "摘要编号,摘要内容"},
    {"SettleStyle", "结算方式参照", "cSSCode,cSSName", "结算方式编码,结算方式名称"},
    {"ForeignCurrency", "外币参照", "cexch_code,cexch_name", "外币代码,外币代码名称"},
};

// Compares the trimmed name with each archive's table name, ignoring case; null when none matches,
// and then Show needs a query of its own.
const Archive *archiveNamed(const QString &name)
{
    for (const Archive &archive : archives) {
        if (name.trimmed().compare(QLatin1String(archive.name), Qt::CaseInsensitive) == 0)
            return &archive;
    }
    return nullptr;
}

const QString TickMark = QStringLiteral("√");


// Only a bare identifier passes: cCusCode does, q.cCusCode or an expression does not. Field names
// are spliced into the search and read-back SQL, so other names are kept out of them.
bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

// "SELECT ... FROM t [WHERE a]" limited further by `filter`.
QString withFilter(const QString &select, const QString &filter)
{
    if (filter.trimmed().isEmpty())
        return select;
    static const QRegularExpression where(QStringLiteral("\\bwhere\\b"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = where.match(select);
    // Without a WHERE the filter becomes the only condition: "SELECT a FROM t" with "b = 1" gives
    // "SELECT a FROM t WHERE (b = 1)".
    if (!match.hasMatch())
        return select + QStringLiteral(" WHERE (") + filter + QLatin1Char(')');
    // With one, the text after the keyword and the filter are each bracketed and joined by AND:
    // "SELECT a FROM t where x > 0" gives "SELECT a FROM t WHERE ( x > 0) AND (b = 1)".
    return select.left(match.capturedStart()) + QStringLiteral("WHERE (") + select.mid(match.capturedEnd())
           + QStringLiteral(") AND (") + filter + QLatin1Char(')');
}

} // namespace

KdRefWindow::KdRefWindow(KdDatabase &db, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
{
    setObjectName(QStringLiteral("KdRefWindow"));
    setWindowTitle(QStringLiteral("参照"));

    auto *findLabel = new QLabel(QStringLiteral("查找(&F)："), this);
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("txtFind"));
    m_find->setPlaceholderText(QStringLiteral("输入编码或名称"));
    m_find->setClearButtonEnabled(true);
    findLabel->setBuddy(m_find);
    // The window sees the find box's keys first, so Down and PageDown can move into the list (see
    // eventFilter).
    m_find->installEventFilter(this);

    m_grid = new KdGrid(this);
    m_grid->setObjectName(QStringLiteral("grdRef"));

    m_all = new QPushButton(QStringLiteral("全选(&A)"), this);
    m_all->setObjectName(QStringLiteral("cmdAll"));
    // Only OK is the default button; the other buttons never take over Enter when they have the
    // focus.
    m_all->setAutoDefault(false);
    m_none = new QPushButton(QStringLiteral("全消(&N)"), this);
    m_none->setObjectName(QStringLiteral("cmdNone"));
    m_none->setAutoDefault(false);
    auto *ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(findLabel);
    top->addWidget(m_find, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_all);
    bottom->addWidget(m_none);
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);

    // Every edit of the find text requeries; a KdError is shown in a message box rather than
    // thrown out of the signal.
    connect(m_find, &QLineEdit::textChanged, this, [this](const QString &text) {
        try {
            search(text);
        } catch (const KdError &error) {
            ModalSeam::messageBox(this, windowTitle(), error.description(), 48);
        }
    });
    connect(ok, &QPushButton::clicked, this, &KdRefWindow::takeCurrentRow);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_all, &QPushButton::clicked, this, [this] { tickAll(true); });
    connect(m_none, &QPushButton::clicked, this, [this] { tickAll(false); });
    // In single mode any double click takes the row; in multi mode a double click on column 0 does
    // not take it.
    connect(m_grid, &KdGrid::DblClick, this, [this](int, int col) {
        if (!m_multi || col != 0)   // clicks in the tick column tick
            takeCurrentRow();
    });
    // Setting key to 0 stops the grid's own handling, so Space ticks instead of acting, and Enter
    // takes the row.
    connect(m_grid, &KdGrid::KeyDown, this, [this](int &key, int shift) {
        if (key == KeyCode::Space && shift == 0 && m_multi) {
            tickCurrentRow();
            key = 0;
        } else if (key == KeyCode::Return && shift == 0) {
            key = 0;
            takeCurrentRow();
        } else if (key == KeyCode::Up && shift == 0 && m_grid->Row() <= m_grid->FixedRows()) {
            key = 0;                    // up from the first row: back to the search box
            m_find->setFocus(Qt::TabFocusReason);
        }
    });
    // Enter in the find box takes the current grid row, which search has set to the first listed
    // row.
    connect(m_find, &QLineEdit::returnPressed, this, &KdRefWindow::takeCurrentRow);
    connect(m_grid, &KdGrid::Click, this, [this] {
        // A single click ticks only in multi mode, in column 0 and below the heading row.
        if (m_multi && m_grid->MouseCol() == 0 && m_grid->MouseRow() >= m_grid->FixedRows())
            tickCurrentRow();
    });
}

KdRefWindow::~KdRefWindow() = default;

bool KdRefWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Down from the search box goes into the list.
    if (watched == m_find && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_PageDown) {
            m_grid->setFocus(Qt::TabFocusReason);
            // Returning true keeps the key from the line edit.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool KdRefWindow::Show(const QString &archiveOrTable, int option, const QString &query, const QString &captions,
                       const QString &startText, const QString &filter, bool boolOption, RefWindowResult &result,
                       const QVariantList &filterParams)
{
    // The result is reset first, so every false return leaves an empty code, null rows and a zero
    // count.
    result = RefWindowResult();
    // m_multi must be set before any dataCol call, because it decides the shift of every data
    // column.
    m_multi = option != 0;
    m_all->setVisible(m_multi);
    m_none->setVisible(m_multi);

    const Archive *archive = archiveNamed(archiveOrTable);
    QStringList captionList = captions.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QString select = query.trimmed();
    // Without a query a known archive is required: its code and name columns, plus the rest when
    // boolOption is set. For example, Customer without boolOption gives "SELECT cCusCode,cCusName
    // FROM Customer".
    if (select.isEmpty()) {
        if (!archive)
            throw KdError(QStringLiteral("参照窗口不认识档案“%1”。").arg(archiveOrTable));
        QStringList columns = QString::fromLatin1(archive->columns).split(QLatin1Char(','));
        if (!boolOption)
            columns = columns.mid(0, 2);
        select = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1Char(',')), QLatin1String(archive->name));
        // Archive captions are used only when the caller gave none, and they are cut to the
        // columns kept.
        if (captionList.isEmpty())
            captionList = QString::fromUtf8(archive->captions).split(QLatin1Char(',')).mid(0, columns.size());
    }
    setWindowTitle(archive ? QString::fromUtf8(archive->title) : QStringLiteral("参照"));
    m_base = withFilter(select, filter);
    m_baseParams = filterParams;

    // The base query wrapped in WHERE 1 = 0 returns no rows but gives its column names, which fix
    // the grid's columns; the filter values are bound here as in every later query.
    const KdRecordsetPtr shape = m_db.OpenRecordset(QStringLiteral("SELECT * FROM (%1) q WHERE 1 = 0").arg(m_base),
                                                    m_baseParams);
    m_fields.clear();
    for (int i = 0; i < shape->FieldCount(); ++i)
        m_fields << shape->FieldName(i);
    if (m_fields.isEmpty())
        throw KdError(QStringLiteral("参照的查询没有列。"));

    m_grid->SetRedraw(false);
    // Multi mode adds tick column 0: three fields give four columns, with field i in column i + 1.
    m_grid->SetCols(int(m_fields.size()) + (m_multi ? 1 : 0));
    m_grid->SetRows(1);
    m_grid->SetFixedRows(1);
    m_grid->SetFixedCols(0);
    if (m_multi)
        m_grid->SetTextMatrix(0, 0, QStringLiteral("选择"));
    for (int i = 0; i < m_fields.size(); ++i)
        m_grid->SetTextMatrix(0, dataCol(i), i < captionList.size() ? captionList[i].trimmed() : m_fields[i]);
    m_grid->SetRedraw(true);

    {
        // The start text is set with signals blocked, so textChanged does not search; the single
        // search below runs before fitColumns measures the rows.
        const QSignalBlocker blocker(m_find);
        m_find->setText(startText.trimmed());
    }
    search(m_find->text());
    fitColumns();
    m_find->setFocus();

    if (ModalSeam::execDialog(this) != QDialog::Accepted)
        return false;
    // An accepted dialog with nothing chosen, such as an empty list, still returns false.
    const QStringList codes = chosenCodes();
    if (codes.isEmpty())
        return false;

    int row = m_grid->Row();
    // In multi mode a current row without a tick is passed over, and the loop looks for the first
    // ticked row for code, text1 and text2.
    if (m_multi && m_grid->TextMatrix(row, 0) != TickMark) {
        for (row = m_grid->FixedRows(); row < m_grid->Rows(); ++row) {
            if (m_grid->TextMatrix(row, 0) == TickMark)
                break;
        }
    }
    result.code = m_grid->TextMatrix(row, dataCol(0));
    result.text1 = m_fields.size() > 1 ? m_grid->TextMatrix(row, dataCol(1)) : QString();
    result.text2 = m_fields.size() > 2 ? m_grid->TextMatrix(row, dataCol(2)) : QString();
    result.count = int(codes.size());

    // The chosen rows are re-read by their codes, bound after the filter's own values and ordered
    // by the first column. When the first column is not a bare name, rows stays null while count
    // is still set.
    if (isPlainName(m_fields[0])) {
        QStringList marks;
        QVariantList params = m_baseParams;
        for (const QString &code : codes) {
            marks << QStringLiteral("?");
            params << code;
        }
        result.rows = m_db.OpenRecordset(QStringLiteral("SELECT * FROM (%1) q WHERE q.%2 IN (%3) ORDER BY 1")
                                             .arg(m_base, m_fields[0], marks.join(QLatin1Char(','))),
                                         params);
    }
    return true;
}

// Rebuilds the list from the base query. Non-blank text narrows it only through the first two
// columns (code and name), and only those with bare names.
void KdRefWindow::search(const QString &text)
{
    QString sql = QStringLiteral("SELECT * FROM (%1) q").arg(m_base);
    QVariantList params = m_baseParams;
    const QString typed = text.trimmed();
    if (!typed.isEmpty()) {
        QStringList conditions;
        for (int i = 0; i < std::min<qsizetype>(2, m_fields.size()); ++i) {
            if (!isPlainName(m_fields[i]))
                continue;
            // Each column is cast to text, lower-cased and matched with LIKE against a bound
            // pattern from KdLikeContains, with ! declared as the escape character.
            conditions << QStringLiteral("LOWER(CAST(q.%1 AS VARCHAR(255))) LIKE ? ESCAPE '!'").arg(m_fields[i]);
            params << KdLikeContains(typed.toLower());
        }
        // If neither column qualifies, the text does not narrow the list.
        if (!conditions.isEmpty())
            sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" OR "));
    }
    sql += QStringLiteral(" ORDER BY 1");
    const KdRecordsetPtr rs = m_db.OpenRecordset(sql, params);

    m_grid->SetRedraw(false);
    // Cutting back to the heading row clears the old rows before the new ones are appended.
    m_grid->SetRows(1);
    // In multi mode each row starts with an empty tick cell.
    const QString lead = m_multi ? QStringLiteral("\t") : QString();
    for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext()) {
        QStringList cells;
        for (int i = 0; i < rs->FieldCount(); ++i) {
            const QVariant value = rs->Value(i);
            // Nulls show as empty cells; other values are trimmed of surrounding blanks.
            cells << (value.isNull() ? QString() : value.toString().trimmed());
        }
        m_grid->AddRowText(lead + cells.join(QLatin1Char('\t')));
    }
    // The first data row becomes current when there is one. With no rows the heading row stays
    // current, which takeCurrentRow and chosenCodes treat as nothing chosen.
    m_grid->SetRow(m_grid->Rows() > 1 ? 1 : 0);
    m_grid->SetTopRow(1);
    m_grid->SetRedraw(true);
}

// Each column's width is the larger of its heading plus 16 pixels and its widest cell among the
// first 199 data rows plus 12, capped at 320. For example, a 60-pixel heading and a 150-pixel
// widest cell give 162. The window becomes the sum plus 60, kept between 420 and 900, by 420 high.
void KdRefWindow::fitColumns()
{
    const QFontMetrics body(m_grid->font());
    const QFontMetrics head(m_grid->HeadFont());
    int total = 0;
    for (int col = 0; col < m_grid->Cols(); ++col) {
        int width = head.horizontalAdvance(m_grid->TextMatrix(0, col)) + 16;
        for (int row = 1; row < std::min(m_grid->Rows(), 200); ++row)
            width = std::max(width, body.horizontalAdvance(m_grid->TextMatrix(row, col)) + 12);
        width = std::min(width, 320);
        // Widths are measured in pixels but stored in the grid in twips.
        m_grid->SetColWidth(col, Twips::fromPixels(width, m_grid));
        total += width;
    }
    resize(std::clamp(total + 60, 420, 900), 420);
}

void KdRefWindow::tickCurrentRow()
{
    const int row = m_grid->Row();
    // Nothing happens in single mode or on the heading row; otherwise the tick toggles.
    if (!m_multi || row < m_grid->FixedRows())
        return;
    m_grid->SetTextMatrix(row, 0, m_grid->TextMatrix(row, 0) == TickMark ? QString() : TickMark);
}

void KdRefWindow::tickAll(bool ticked)
{
    for (int row = m_grid->FixedRows(); row < m_grid->Rows(); ++row)
        m_grid->SetTextMatrix(row, 0, ticked ? TickMark : QString());
}

void KdRefWindow::takeCurrentRow()
{
    // Accepts only when the list has a data row and a data row is current.
    if (m_grid->Rows() > m_grid->FixedRows() && m_grid->Row() >= m_grid->FixedRows())
        accept();
}

QStringList KdRefWindow::chosenCodes() const
{
    // Multi mode gives every ticked code in row order. With none ticked, and in single mode, only
    // the current row's code is given. An empty list gives nothing.
    QStringList codes;
    if (m_grid->Rows() <= m_grid->FixedRows())
        return codes;
    if (m_multi) {
        for (int row = m_grid->FixedRows(); row < m_grid->Rows(); ++row) {
            if (m_grid->TextMatrix(row, 0) == TickMark)
                codes << m_grid->TextMatrix(row, dataCol(0));
        }
    }
    if (codes.isEmpty() && m_grid->Row() >= m_grid->FixedRows())
        codes << m_grid->TextMatrix(m_grid->Row(), dataCol(0));
    return codes;
}
