/*
 * Implements the custom-report control: Init fills the report record m_report from the store,
 * fillGrid shows it in a FlexGrid, and two dialogs change it, DataDesign for the name, view and
 * columns and TitleDesign for the title lines. The title is held twice, in m_report.title and in
 * the DynTemplet table of TemplateDb. loadTemplet copies the record into the table and readTemplet
 * copies it back, so each step that designs, saves or prints calls readTemplet first. Command
 * hands the grid to the print control and, when TemplateDb is open with a file, a one-row Print
 * table built from the title lines.
 */
#include "platform/controls/userreport.h"

#include "kit/kderror.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/flexgrid.h"
#include "platform/controls/rtprn.h"
#include "platform/modalseam.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The table writePrintTitle makes in TemplateDb and Command names to the print control as its
// title table; the two must stay the same name.
const QString kTitleTable = QStringLiteral("Print");
// The name a report gets in Init when it is new (no key and no id).
const QString kNewName = QStringLiteral("新建账表");
// The iSection value of the title rows in DynTemplet; Design and writePrintTitle read and write
// only rows with this value.
constexpr int kTitleSection = 1;
// The alignment codes fillGrid passes to SetColAlignment: kLeftCentre for text columns and
// kRightCentre for columns whose field starts with 'i'.
constexpr int kLeftCentre = 1;
constexpr int kRightCentre = 7;
// fillGrid measures the heading and at most this many data rows when widening a column, so a long
// report costs no more than that to fit.
constexpr int kMeasuredRows = 200;

// Turns a UTF-8 char literal into a QString, for messages written as plain literals rather than
// QStringLiteral.
QString message(const char *text)
{
    return QString::fromUtf8(text);
}

// Shows a modal message titled with the host window's title and returns the button ModalSeam
// reports; `style` is passed through unchanged.
int ask(QWidget *parent, const QString &text, int style)
{
    return ModalSeam::messageBox(parent, parent->window()->windowTitle(), text, style);
}

// The OK/Cancel row both design dialogs share. Because accept is virtual, DataDesign's OK runs its
// own accept, and so its name check, before the dialog closes.
QDialogButtonBox *okCancel(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确认"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The data section: the report's name, the view it reads and its columns
// (checked ones shown, in order, with their captions).
class DataDesign : public QDialog
{
public:
    // Works on a copy of the report, so the columns chosen earlier start checked and keep their
    // captions and widths. The combo shows each source by its caption and keeps the raw name as
    // item data, which result() saves.
    DataDesign(const ReportStore::Report &report, KdDatabase &db, const QStringList &sources,
               const std::function<QString(const QString &)> &captionOf, QWidget *parent)
        : QDialog(parent), m_db(db), m_sources(sources), m_captionOf(captionOf), m_report(report)
    {
        setObjectName(QStringLiteral("frmDesignData"));
        setWindowTitle(QStringLiteral("数据设计"));
        m_name = new QLineEdit(report.name, this);
        m_name->setObjectName(QStringLiteral("txtName"));
        m_name->setMaxLength(50);
        m_source = new QComboBox(this);
        m_source->setObjectName(QStringLiteral("cboSource"));
        for (const QString &source : sources)
            m_source->addItem(shownName(source), source);
        m_columns = new QTreeWidget(this);
        m_columns->setObjectName(QStringLiteral("lstColumns"));
        m_columns->setHeaderLabels({QStringLiteral("字段"), QStringLiteral("标题")});
        m_columns->setRootIsDecorated(false);
        m_columns->header()->setSectionResizeMode(QHeaderView::Stretch);
        m_columns->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        auto *form = new QFormLayout;
        form->addRow(QStringLiteral("账表名称(&N)"), m_name);
        form->addRow(QStringLiteral("数据来源(&S)"), m_source);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(m_columns, 1);
        layout->addWidget(okCancel(this));
        resize(460, 480);
        // The source is matched without regard to case (MatchFixedString); a source that is not
        // listed falls back to the first entry.
        const int at = m_source->findData(report.source, Qt::UserRole, Qt::MatchFixedString);
        m_source->setCurrentIndex(at >= 0 ? at : 0);
        fillColumns();
        // Connected only after the first selection, so setting the report's own view does not
        // clear its columns. Each later change of view drops the kept columns, because they name
        // fields of the old view, and lists the new view's fields unchecked.
        connect(m_source, &QComboBox::currentIndexChanged, this, [this] {
            m_report.columns.clear();
            fillColumns();
        });
    }

    // Builds the designed report from the copy. Name and source come from the widgets, and the
    // columns are rebuilt from the checked rows in list order, so reordering the rows reorders the
    // report. An empty caption falls back to the field name. The width is the one stored on the
    // row: the report's own, or 1200 for a newly checked field.
    ReportStore::Report result() const
    {
        ReportStore::Report report = m_report;
        report.name = m_name->text().trimmed();
        report.source = m_source->currentData().toString();
        report.columns.clear();
        for (int i = 0; i < m_columns->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = m_columns->topLevelItem(i);
            if (item->checkState(0) != Qt::Checked)
                continue;
            const QString field = fieldOf(item);
            const QString caption = item->text(1).trimmed();
            report.columns.append({field, caption.isEmpty() ? field : caption, item->data(0, WidthRole).toInt()});
        }
        return report;
    }

    void accept() override
    {
        // A blank or all-space name keeps the dialog open with a message and puts the focus back
        // on the name.
        if (m_name->text().trimmed().isEmpty()) {
            ask(this, QStringLiteral("账表名称不能为空！"), 48);
            m_name->setFocus();
            return;
        }
        QDialog::accept();
    }

private:
    // Item data on column 0: FieldRole holds the raw field name, since column 0 shows a caption,
    // and WidthRole carries the width through to result().
    static constexpr int FieldRole = Qt::UserRole;
    static constexpr int WidthRole = Qt::UserRole + 1;

    // A name as the list shows it: its caption, the name where it has none.
    QString shownName(const QString &name) const
    {
        // With no CaptionOf set, every name is shown as itself.
        const QString caption = m_captionOf ? m_captionOf(name) : QString();
        return caption.isEmpty() ? name : caption;
    }

    static QString fieldOf(const QTreeWidgetItem *item) { return item->data(0, FieldRole).toString(); }

    // Lists the current source's fields as ReportStore::columnsOf returns them. Each field is
    // matched to the report's columns by a lower-cased key. A matched field starts checked, with
    // its stored caption and width. An unmatched field starts unchecked, with width 1200. The
    // checked rows go first, sorted into report order; the rest follow in columnsOf order.
    void fillColumns()
    {
        m_columns->clear();
        const QString source = m_source->currentData().toString();
        // An empty source, as when Sources is empty, leaves the list empty.
        if (source.isEmpty())
            return;
        QHash<QString, ReportStore::Column> chosen;
        for (const ReportStore::Column &column : m_report.columns)
            chosen.insert(column.field.toLower(), column);
        QList<QTreeWidgetItem *> checked, others;
        for (const QString &field : ReportStore::columnsOf(m_db, source, m_sources)) {
            const auto found = chosen.constFind(field.toLower());
            const QString shown = shownName(field);
            // The caption column works like this: a chosen field shows its saved caption. An
            // unchosen field with a CaptionOf caption such as "Customer" for "cCust" shows that
            // caption. An unchosen field with no caption shows empty, and result() then uses the
            // field name.
            auto *item = new QTreeWidgetItem({shown, found != chosen.constEnd() ? found->caption
                                                     : shown != field                ? shown
                                                                                     : QString()});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
            item->setCheckState(0, found != chosen.constEnd() ? Qt::Checked : Qt::Unchecked);
            item->setData(0, FieldRole, field);
            item->setData(0, WidthRole, found != chosen.constEnd() ? found->width : 1200);
            item->setToolTip(0, field);
            (found != chosen.constEnd() ? checked : others).append(item);
        }
        // Chosen columns first, in the report's order.
        std::sort(checked.begin(), checked.end(), [this](QTreeWidgetItem *a, QTreeWidgetItem *b) {
            return orderOf(fieldOf(a)) < orderOf(fieldOf(b));
        });
        m_columns->addTopLevelItems(checked + others);
        if (m_columns->topLevelItemCount() > 0)
            m_columns->setCurrentItem(m_columns->topLevelItem(0));
    }

    // The position of a field in the report's column list, compared without regard to case. Only
    // chosen fields are sorted with it, so the end-of-list value is just a fallback.
    int orderOf(const QString &field) const
    {
        for (int i = 0; i < m_report.columns.size(); ++i) {
            if (m_report.columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
                return i;
        }
        return int(m_report.columns.size());
    }

    KdDatabase &m_db;
    QStringList m_sources;
    std::function<QString(const QString &)> m_captionOf;
    ReportStore::Report m_report;
    QLineEdit *m_name = nullptr;
    QComboBox *m_source = nullptr;
    QTreeWidget *m_columns = nullptr;
};

// The title section: a title and a line under it.
class TitleDesign : public QDialog
{
public:
    TitleDesign(const QString &title, const QString &subtitle, QWidget *parent)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("frmDesignTitle"));
        setWindowTitle(QStringLiteral("标题设计"));
        m_title = new QLineEdit(title, this);
        m_title->setObjectName(QStringLiteral("txtTitle"));
        m_title->setMaxLength(25);   // DynTemplet's cText holds 50 bytes
        m_subtitle = new QLineEdit(subtitle, this);
        m_subtitle->setObjectName(QStringLiteral("txtSubTitle"));
        m_subtitle->setMaxLength(25);
        auto *form = new QFormLayout;
        form->addRow(QStringLiteral("标题(&T)"), m_title);
        form->addRow(QStringLiteral("副标题(&U)"), m_subtitle);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(okCancel(this));
        resize(380, 120);
    }
    QString title() const { return m_title->text().trimmed(); }
    QString subtitle() const { return m_subtitle->text().trimmed(); }

private:
    QLineEdit *m_title = nullptr;
    QLineEdit *m_subtitle = nullptr;
};

} // namespace

// The control is only the grid: no fixed columns, no margins, and focus passed on to the grid.
UserReport::UserReport(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RPT"));
    m_grid = new FlexGrid(this);
    m_grid->setObjectName(QStringLiteral("grdReport"));
    m_grid->SetFixedCols(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    setFocusProxy(m_grid);
}

// Drops an existing DynTemplet so the table always has exactly these columns, the ones
// loadTemplet, readTemplet and Design name.
void UserReport::CreateTemplet(KdDatabase &db)
{
    const QString create = QStringLiteral(
        "CREATE TABLE DynTemplet (iType INTEGER, iX INTEGER, iY INTEGER, iW INTEGER, iH INTEGER,"
        " cFontName VARCHAR(50), iFontSize INTEGER, cText VARCHAR(50), iSection SMALLINT,"
        " iAlignment INTEGER, cFontAttr VARCHAR(4))");
    if (db.TableExists(QStringLiteral("DynTemplet")))
        db.Execute(QStringLiteral("DROP TABLE DynTemplet"));
    db.Execute(create);
}

// Needs an open Connection. With neither a key nor an id set, it starts a new report with the
// class, system flag, default name and first source. Otherwise it loads ReportID from the store
// and sets ReportKey from the loaded id. A KdError raised by the database turns into false, and
// captionChanged is emitted only on success.
bool UserReport::Init()
{
    if (!Connection.IsOpen())
        return false;
    try {
        if (ReportKey.isEmpty() && ReportID < 0) {
            m_report = ReportStore::Report{};
            m_report.classId = ClassID;
            m_report.sysFlag = SysFlag;
            m_report.name = kNewName;
            if (!Sources.isEmpty())
                m_report.source = Sources.first();
        } else if (!ReportStore::load(Connection, ReportID, m_report)) {
            return false;
        } else {
            ReportKey = QString::number(m_report.id);
        }
        // The title goes into DynTemplet before the grid is filled, so any later design or print
        // reads the loaded report's title.
        loadTemplet();
        fillGrid();
    } catch (const KdError &) {
        return false;
    }
    emit captionChanged(m_report.name);
    return true;
}

// Replaces the whole DynTemplet content with the record's title items. With TemplateDb closed, the
// title lives only in m_report.
void UserReport::loadTemplet()
{
    if (!TemplateDb.IsOpen())
        return;
    TemplateDb.Execute(QStringLiteral("DELETE FROM DynTemplet"));
    for (const ReportStore::LayoutItem &item : m_report.title)
        TemplateDb.Execute(QStringLiteral("INSERT INTO DynTemplet (iType, iX, iY, iW, iH, cFontName, iFontSize,"
                                          " cText, iSection, iAlignment, cFontAttr) VALUES (?, ?, ?, ?, ?, ?, ?, ?,"
                                          " ?, ?, ?)"),
                           {item.iType, item.iX, item.iY, item.iW, item.iH, item.cFontName, item.iFontSize,
                            item.cText, item.iSection, item.iAlignment, item.cFontAttr});
}

// The reverse of loadTemplet: rebuilds m_report.title from DynTemplet, ordered by section, then y,
// then x. Because Design writes the title with iY 0 and the subtitle with iY 1, the title row
// always comes first. With TemplateDb closed, the record keeps its title.
void UserReport::readTemplet()
{
    if (!TemplateDb.IsOpen())
        return;
    m_report.title.clear();
    KdReader r = TemplateDb.Query(QStringLiteral("SELECT iType, iX, iY, iW, iH, cFontName, iFontSize, cText,"
                                                 " iSection, iAlignment, cFontAttr FROM DynTemplet"
                                                 " ORDER BY iSection, iY, iX"));
    while (r.Next()) {
        ReportStore::LayoutItem item;
        item.iType = r.Value(0).toInt();
        item.iX = r.Value(1).toInt();
        item.iY = r.Value(2).toInt();
        item.iW = r.Value(3).toInt();
        item.iH = r.Value(4).toInt();
        item.cFontName = r.Value(5).toString();
        item.iFontSize = r.Value(6).toInt();
        item.cText = r.Value(7).toString();
        item.iSection = r.Value(8).toInt();
        item.iAlignment = r.Value(9).toInt();
        item.cFontAttr = r.Value(10).toString();
        m_report.title.append(item);
    }
}

// Reads the report's rows through ReportStore::rows. The heading row is set up while the grid has
// one row; the grid then grows to one row per data row. An empty column list still gives a single
// blank column 1200 wide.
void UserReport::fillGrid()
{
    const QList<QStringList> rows = ReportStore::rows(Connection, m_report, Sources);
    const int cols = std::max<int>(1, int(m_report.columns.size()));
    m_grid->SetRows(1);
    m_grid->SetCols(cols);
    m_grid->SetFixedRows(1);
    for (int col = 0; col < cols; ++col) {
        const bool shown = col < m_report.columns.size();
        m_grid->SetTextMatrix(0, col, shown ? m_report.columns[col].caption : QString());
        m_grid->SetColWidth(col, shown ? m_report.columns[col].width : 1200);
    }
    m_grid->SetRows(int(rows.size()) + 1);
    for (int row = 0; row < rows.size(); ++row) {
        for (int col = 0; col < rows[row].size(); ++col)
            m_grid->SetTextMatrix(row + 1, col, rows[row][col]);
    }
    // Codes and names read from the left, amounts and numbers ("i...") from
    // the right; a column is as wide as its longest text.
    const QFontMetrics metrics(m_grid->font());
    for (int col = 0; col < m_report.columns.size(); ++col) {
        // A field whose name starts with a lowercase 'i' counts as a number.
        const bool number = m_report.columns[col].field.startsWith(QLatin1Char('i'));
        m_grid->SetColAlignment(col, number ? kRightCentre : kLeftCentre);
        int widest = metrics.horizontalAdvance(m_grid->TextMatrix(0, col));
        for (int row = 1; row < m_grid->Rows() && row <= kMeasuredRows; ++row)
            widest = std::max(widest, metrics.horizontalAdvance(m_grid->TextMatrix(row, col)));
        // Widths only grow: a column stored at 1200 twips whose widest text measures 90 px becomes
        // the larger of 1200 and the twips of 106 px.
        m_grid->SetColWidth(col, std::max(m_report.columns[col].width, Twips::fromPixels(widest + 16, m_grid)));
    }
}

// Section 0 opens DataDesign; any other value opens the title dialog.
void UserReport::Design(int section)
{
    if (section == 0) {
        DataDesign dialog(m_report, Connection, Sources, CaptionOf, this);
        const int result = ModalSeam::execDialog(&dialog);
        // Brings the host window back to the front after the modal dialog closes.
        window()->activateWindow();
        if (result != QDialog::Accepted)
            return;
        // Reads the title back before m_report is replaced. The designed report then keeps the
        // title currently in DynTemplet, not the one the dialog copied when it opened.
        readTemplet();
        m_report = [&] {
            ReportStore::Report designed = dialog.result();
            designed.title = m_report.title;
            return designed;
        }();
        fillGrid();
        emit captionChanged(m_report.name);
        return;
    }
    // The first title-section row in (y, x) order is offered as the title and the second as the
    // subtitle. With no title row, the report's name is offered.
    readTemplet();
    QString title, subtitle;
    for (const ReportStore::LayoutItem &item : m_report.title) {
        if (item.iSection != kTitleSection)
            continue;
        (title.isNull() ? title : subtitle) = item.cText;
        if (!subtitle.isNull())
            break;
    }
    TitleDesign dialog(title.isNull() ? m_report.name : title, subtitle, this);
    const int result = ModalSeam::execDialog(&dialog);
    window()->activateWindow();
    if (result != QDialog::Accepted)
        return;
    // Replaces every title-section row. The title is written with iY 0, size 16 and font attribute
    // "B". A subtitle, if one was typed, is written with iY 1 and size 9. Both use alignment 2.
    // readTemplet then brings the new rows into m_report.
    TemplateDb.Execute(QStringLiteral("DELETE FROM DynTemplet WHERE iSection = ?"), {kTitleSection});
    const QString insert = QStringLiteral("INSERT INTO DynTemplet (iType, iX, iY, iW, iH, cFontName, iFontSize, cText,"
                                          " iSection, iAlignment, cFontAttr) VALUES (0, 0, ?, 0, 0, '', ?, ?, ?, 2, ?)");
    TemplateDb.Execute(insert, {0, 16, dialog.title(), kTitleSection, QStringLiteral("B")});
    if (!dialog.subtitle().isEmpty())
        TemplateDb.Execute(insert, {1, 9, dialog.subtitle(), kTitleSection, QString()});
    readTemplet();
}

// Reads the title back first so title edits reach the store. A non-empty key replaces the id
// (QString::toInt gives 0 for a key that is not a number). ReportKey and ReportID then take
// whatever id the store left in m_report.
bool UserReport::Save(const QString &key)
{
    readTemplet();
    if (!key.isEmpty())
        m_report.id = key.toInt();
    ReportStore::save(Connection, m_report);
    ReportKey = QString::number(m_report.id);
    ReportID = m_report.id;
    emit captionChanged(m_report.name);
    return true;
}

// Saves a copy under a new name. The copy's id is set to -1, the value Delete treats as an unsaved
// report. After saving, the copy becomes the open report, and its stored id becomes the control's
// key.
bool UserReport::saveAs()
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("frmSaveAs"));
    dialog.setWindowTitle(QStringLiteral("另存"));
    dialog.setLabelText(QStringLiteral("新账表名称："));
    dialog.setTextValue(m_report.name);
    dialog.setOkButtonText(QStringLiteral("确认"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (ModalSeam::execDialog(&dialog) != QDialog::Accepted)
        return false;
    const QString name = dialog.textValue().trimmed();
    // A blank name is refused with a message and nothing is saved.
    if (name.isEmpty()) {
        ask(this, QStringLiteral("账表名称不能为空！"), 48);
        return false;
    }
    readTemplet();
    ReportStore::Report copy = m_report;
    copy.id = -1;
    copy.name = name;
    ReportStore::save(Connection, copy);
    m_report = copy;
    ReportKey = QString::number(copy.id);
    ReportID = copy.id;
    emit captionChanged(m_report.name);
    return true;
}

// The print heading is built from the non-empty title-section texts in order, or from the report
// name when there are none. The Print table is recreated each time with a single row. caption
// holds the first line. itemname1 and itemstr1 are filled only when there is a second line;
// otherwise they are empty.
void UserReport::writePrintTitle()
{
    readTemplet();
    QStringList lines;
    for (const ReportStore::LayoutItem &item : m_report.title) {
        if (item.iSection == kTitleSection && !item.cText.isEmpty())
            lines.append(item.cText);
    }
    if (lines.isEmpty())
        lines.append(m_report.name);
    TemplateDb.Execute(QStringLiteral("DROP TABLE IF EXISTS Print"));
    TemplateDb.Execute(QStringLiteral("CREATE TABLE Print (caption VARCHAR(100), itemname1 VARCHAR(50),"
                                      " itemstr1 VARCHAR(100))"));
    TemplateDb.Execute(QStringLiteral("INSERT INTO Print (caption, itemname1, itemstr1) VALUES (?, ?, ?)"),
                       {lines.value(0), lines.size() > 1 ? QStringLiteral("说明") : QString(), lines.value(1)});
}

// "Save as" is handled before the print control is touched. Any other verb sets up the RTPrn
// attached to this widget: SysFlag or else the report's flag, the report id as key, and the grid
// as body. The title table is added only when TemplateDb is open and TemplateFile is known. An
// unknown verb sets all this up but prints nothing.
void UserReport::Command(const QString &verb)
{
    if (verb == QLatin1String("Save as")) {
        saveAs();
        return;
    }
    RTPrn *prn = RTPrn::of(this);
    prn->InitPrnEnv(SysFlag.isEmpty() ? m_report.sysFlag : SysFlag, QString::number(m_report.id));
    prn->rtpSetParent(window());
    prn->objrtpBodyGrid = m_grid;
    if (TemplateDb.IsOpen() && !TemplateFile.isEmpty()) {
        writePrintTitle();
        prn->strrtpTempBase = TemplateFile;
        prn->strrtpTitleTempTable = kTitleTable;
    }
    if (verb == QLatin1String("Print"))
        prn->rtpPrinting();
    else if (verb == QLatin1String("Preview"))
        prn->rtpPrintPreview();
    else if (verb == QLatin1String("print to file") && prn->rtpPrintToFile(-2, QString(), 0, 0) == RTPrn::NoData)
        ask(this, QStringLiteral("没有可输出的数据！"), 48);
}

// A report with an id below 0 was never saved and cannot be deleted. With `confirm` set, only a
// Yes answer continues. deleted is emitted only after the store reports the removal.
bool UserReport::Delete(bool confirm)
{
    if (m_report.id < 0)
        return false;
    if (confirm && ask(this, message("账表删除后不能恢复，是否继续？"), 36) != ModalSeam::Yes)
        return false;
    if (!ReportStore::remove(Connection, m_report))
        return false;
    emit deleted();
    return true;
}
