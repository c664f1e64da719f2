#include "toolsui/archiveeditor.h"

#include "commonui/msgbox.h"
#include "kit/kderror.h"
#include "platform/modalseam.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int LoadedKeyRole = Qt::UserRole;   // on column 0: the key the row was read with

// What the save refuses (a code in use deleted or renamed, a row its
// archive does not take): the save's own message.
class Refused : public KdError
{
public:
    using KdError::KdError;
};

QStringList columnNames(const ArchiveLayout &layout)
{
    QStringList names;
    for (const ArchiveLayout::Field &field : layout.fields)
        names << QLatin1String(field.column);
    return names;
}

} // namespace

ArchiveEditor::ArchiveEditor(const ArchiveLayout &layout, QWidget *parent)
    : QDialog(parent), m_layout(layout)
{
    setObjectName(layout.formName);
    setWindowTitle(layout.caption);

    m_grid = new QTableWidget(0, int(layout.fields.size()), this);
    m_grid->setObjectName(QStringLiteral("grdArchive"));
    QStringList captions;
    for (const ArchiveLayout::Field &field : layout.fields)
        captions << QString::fromUtf8(field.caption);
    m_grid->setHorizontalHeaderLabels(captions);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setTabKeyNavigation(true);
    for (int col = 0; col < m_grid->columnCount(); ++col)
        m_grid->setColumnWidth(col, col == 1 ? 200 : 110);
    connect(m_grid, &QTableWidget::itemChanged, this, [this] { m_dirty = true; });

    const auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *add = button("cmdAdd", "增加(&A)");
    QPushButton *remove = button("cmdDelete", "删除(&D)");
    QPushButton *save = button("cmdSave", "保存(&S)");
    QPushButton *exit = button("cmdExit", "退出(&X)");
    connect(add, &QPushButton::clicked, this, &ArchiveEditor::addRow);
    connect(remove, &QPushButton::clicked, this, &ArchiveEditor::deleteRow);
    connect(save, &QPushButton::clicked, this, &ArchiveEditor::Save);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(exit);
    auto *page = new QVBoxLayout(this);
    page->addWidget(m_grid, 1);
    page->addLayout(buttons);
    resize(std::min(900, 140 + 110 * int(layout.fields.size()) + 100), 460);
}

bool ArchiveEditor::Init(const KdDatabase &db)
{
    m_db = db;
    if (!m_db.IsOpen())
        return false;
    const QSignalBlocker quiet(m_grid);
    m_grid->setRowCount(0);
    m_deleted.clear();
    try {
        const QStringList names = columnNames(m_layout);
        m_shown.read(m_db,
                     QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                         .arg(names.join(QStringLiteral(", ")), m_layout.table,
                              names.mid(0, m_layout.keyColumns).join(QStringLiteral(", "))),
                     {}, m_layout.keyColumns);
    } catch (const KdError &) {
        m_shown.clear();
        return false;
    }
    for (const QString &key : m_shown.keys()) {
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        for (int col = 0; col < m_grid->columnCount(); ++col)
            m_grid->setItem(row, col, new QTableWidgetItem(shownText(key, col)));
        m_grid->item(row, 0)->setData(LoadedKeyRole, key);
    }
    if (m_grid->rowCount() > 0)
        m_grid->setCurrentCell(0, 0);
    m_dirty = false;
    return true;
}

void ArchiveEditor::addRow()
{
    const int row = m_grid->rowCount();
    m_grid->insertRow(row);
    for (int col = 0; col < m_grid->columnCount(); ++col)
        m_grid->setItem(row, col, new QTableWidgetItem);
    m_grid->setCurrentCell(row, 0);
    m_grid->setFocus();
    m_grid->editItem(m_grid->item(row, 0));
    m_dirty = true;
}

bool ArchiveEditor::inUse(const QString &code) const
{
    KdDatabase db = m_db;
    return ArchiveRules::InUse(db, m_layout.table, code);
}

// The first code deleted or renamed in the grid that a row elsewhere still
// names: asked again inside the save's transaction, since the code may
// have come into use since the click.
QString ArchiveEditor::usedCodeRefusal() const
{
    for (const QString &key : m_deleted)
        if (const QString code = shownText(key, 0); inUse(code))
            return QStringLiteral("编码[%1]已被使用，不能删除！").arg(code);
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        const QString code = shownText(loadedKey(row), 0);
        if (!code.isEmpty() && code != rowValues(row).first() && inUse(code))
            return QStringLiteral("编码[%1]已被使用，不能修改！").arg(code);
    }
    return {};
}

void ArchiveEditor::deleteRow()
{
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    const QString key = loadedKey(row);
    if (!key.isEmpty()) {
        const QString code = shownText(key, 0);
        try {
            if (inUse(code)) {
                ShowMsg(QStringLiteral("编码[%1]已被使用，不能删除！").arg(code), MsgStyle::Warning);
                return;
            }
        } catch (const KdError &e) {
            ShowMsg(e.description(), MsgStyle::Warning);
            return;
        }
        if (ShowMsg(QStringLiteral("确实要删除[%1]吗？").arg(code), MsgStyle::Question) != ModalSeam::Yes)
            return;
        m_deleted << key;
    }
    m_grid->removeRow(row);
    m_dirty = true;
}

QStringList ArchiveEditor::rowValues(int row) const
{
    QStringList values;
    for (int col = 0; col < m_grid->columnCount(); ++col) {
        const QTableWidgetItem *item = m_grid->item(row, col);
        values << (item ? item->text().trimmed() : QString());
    }
    return values;
}

// The key a grid row was read with; "" for a row added in the grid.
QString ArchiveEditor::loadedKey(int row) const
{
    const QTableWidgetItem *item = m_grid->item(row, 0);
    return item ? item->data(LoadedKeyRole).toString() : QString();
}

// The key the row has now, as typed.
QString ArchiveEditor::keyOfRow(int row) const
{
    QVariantList values;
    for (const QString &text : rowValues(row).mid(0, m_layout.keyColumns))
        values << text;
    return ShownRows::keyOf(values);
}

// A column of a shown row as the grid showed it.
QString ArchiveEditor::shownText(const QString &key, int col) const
{
    return m_shown.value(key, QLatin1String(m_layout.fields[col].column)).toString().trimmed();
}

// The columns of a shown row that its user changed in the grid.
QList<int> ArchiveEditor::changedColumns(int row) const
{
    const QString key = loadedKey(row);
    const QStringList values = rowValues(row);
    QList<int> columns;
    for (int col = 0; col < values.size(); ++col)
        if (values[col] != shownText(key, col))
            columns << col;
    return columns;
}

// The first fault of the grid as a whole: a missing or repeated code, a
// name missing. Each row's own values are checked as it is written.
QString ArchiveEditor::checkRows() const
{
    QSet<QString> codes;
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        const QStringList values = rowValues(row);
        const QString code = values.mid(0, m_layout.keyColumns).join(QLatin1Char('\t'));
        if (values.first().isEmpty())
            return QStringLiteral("第%1行的%2不能为空！").arg(row + 1).arg(QString::fromUtf8(m_layout.fields[0].caption));
        if (codes.contains(code.toLower()))
            return QStringLiteral("%1[%2]重复！").arg(QString::fromUtf8(m_layout.fields[0].caption), code);
        codes.insert(code.toLower());
        if (values.size() > 1 && values[1].isEmpty())
            return QStringLiteral("第%1行的%2不能为空！").arg(row + 1).arg(QString::fromUtf8(m_layout.fields[1].caption));
    }
    return {};
}

// A grid row as the archive's rules read it: numbers as numbers (a text
// that is none stays a text, for the refusal), the values a new row takes,
// and in a coded tree the grade its code gives.
ArchiveRules::Row ArchiveEditor::archiveRow(int row, bool isNew) const
{
    const QStringList values = rowValues(row);
    ArchiveRules::Row out;
    for (int col = 0; col < values.size(); ++col) {
        QVariant value = values[col];
        if (m_layout.fields[col].number && !values[col].isEmpty()) {
            bool ok = false;
            const int number = values[col].toInt(&ok);
            if (ok)
                value = number;
        } else if (m_layout.fields[col].number) {
            value = QVariant();
        }
        out.insert(QString::fromLatin1(m_layout.fields[col].column).toLower(), value);
    }
    if (isNew)
        for (const auto &[column, value] : m_layout.newRowValues)
            out.insert(column.toLower(), value);
    if (const QString grade = ArchiveRules::GradeColumn(m_layout.table); !grade.isEmpty()) {
        KdDatabase db = m_db;
        out.insert(grade.toLower(), ArchiveRules::GradeOf(db, m_layout.table, values.first()));
        if (isNew)
            out.insert(ArchiveRules::EndColumn(m_layout.table).toLower(), 1);
    }
    return out;
}

// The rows to write: new ones and changed ones; parents before their
// children.
QList<int> ArchiveEditor::rowsToWrite() const
{
    QList<int> rows;
    for (int row = 0; row < m_grid->rowCount(); ++row)
        if (loadedKey(row).isEmpty() || !changedColumns(row).isEmpty())
            rows << row;
    std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) {
        return rowValues(a).first().toLower() < rowValues(b).first().toLower();
    });
    return rows;
}

QString ArchiveEditor::keyCondition() const
{
    QStringList parts;
    for (int col = 0; col < m_layout.keyColumns; ++col)
        parts << QLatin1String(m_layout.fields[col].column) + QStringLiteral(" = ?");
    return parts.join(QStringLiteral(" AND "));
}

// Every key the save writes, with its key columns' values: the shown rows
// it changes or deletes as they were read, and the keys it brings in (a
// new row, a changed code). In one order, so that two saves take their
// rows in the same order.
QMap<QString, QVariantList> ArchiveEditor::keysOfSave(const QList<int> &rows) const
{
    QMap<QString, QVariantList> keys;
    const auto addShown = [&](const QString &key) {
        QVariantList values;
        for (int col = 0; col < m_layout.keyColumns; ++col)
            values << m_shown.value(key, QLatin1String(m_layout.fields[col].column));
        keys.insert(key, values);
    };
    for (const QString &key : m_deleted)
        addShown(key);
    for (const int row : rows) {
        if (const QString loaded = loadedKey(row); !loaded.isEmpty())
            addShown(loaded);
        if (const QString now = keyOfRow(row); !keys.contains(now)) {
            QVariantList values;
            for (const QString &text : rowValues(row).mid(0, m_layout.keyColumns))
                values << text;
            keys.insert(now, values);
        }
    }
    return keys;
}

// The refusal naming the first of `keys` whose row another user changed,
// deleted or added since the grid was filled; "" when none.
QString ArchiveEditor::changedSinceRefusal(const QStringList &keys) const
{
    KdDatabase db = m_db;
    const QStringList changed = m_shown.changedSince(db, keys);
    if (changed.isEmpty())
        return {};
    const QString key = changed.first();
    QStringList values{shownText(key, 0), shownText(key, 1)};
    if (!m_shown.contains(key))
        for (int row = 0; row < m_grid->rowCount(); ++row)
            if (keyOfRow(row) == key)
                values = rowValues(row);
    return ShownRows::changedText(QStringLiteral("%1[%2 %3]").arg(QString::fromUtf8(m_layout.fields[0].caption),
                                                                 values.value(0), values.value(1)));
}

void ArchiveEditor::write()
{
    KdTransaction trans(m_db);
    const QList<int> rows = rowsToWrite();
    const QMap<QString, QVariantList> keys = keysOfSave(rows);
    // The rows are taken before they are compared, so that two saves
    // compare one after the other.
    const QString key = QLatin1String(m_layout.fields.first().column);
    for (const QVariantList &values : keys)
        m_db.Execute(QStringLiteral("UPDATE %1 SET %2 = %2 WHERE %3").arg(m_layout.table, key, keyCondition()), values);
    if (const QString refusal = changedSinceRefusal(keys.keys()); !refusal.isEmpty())
        throw Refused(refusal);
    if (const QString refusal = usedCodeRefusal(); !refusal.isEmpty())
        throw Refused(refusal);
    for (const QString &deleted : m_deleted)
        m_db.Execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_layout.table, keyCondition()), keys.value(deleted));
    // Each row is checked just before it is written, so that a parent
    // written a moment ago counts for its children.
    for (const int row : rows)
        writeRow(row);
    ArchiveRules::SettleLeaves(m_db, m_layout.table);
    trans.commit();
}

// A new row whole; of a shown row the columns its user changed (and the
// grade a changed code gives), after the row as it will stand is checked.
void ArchiveEditor::writeRow(int row)
{
    const QString loaded = loadedKey(row);
    const bool isNew = loaded.isEmpty();
    ArchiveRules::Row values = archiveRow(row, isNew);
    if (const QString fault = ArchiveRules::Check(m_db, m_layout.table, values, captions()); !fault.isEmpty())
        throw Refused(QStringLiteral("第%1行的%2").arg(row + 1).arg(fault));
    if (!isNew) {
        ArchiveRules::Row changed;
        const QList<int> columns = changedColumns(row);
        for (const int col : columns) {
            const QString name = QString::fromLatin1(m_layout.fields[col].column).toLower();
            changed.insert(name, values.value(name));
        }
        if (const QString grade = ArchiveRules::GradeColumn(m_layout.table).toLower(); !grade.isEmpty() && columns.contains(0))
            changed.insert(grade, values.value(grade));
        values = changed;
    }
    QStringList names;
    QVariantList params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        names << it.key();
        params << it.value();
    }
    if (isNew) {
        m_db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(m_layout.table, names.join(QStringLiteral(", ")), KdPlaceholders(names.size())),
                     params);
        return;
    }
    for (int col = 0; col < m_layout.keyColumns; ++col)
        params << m_shown.value(loaded, QLatin1String(m_layout.fields[col].column));
    m_db.Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3")
                     .arg(m_layout.table, names.join(QStringLiteral(" = ?, ")), keyCondition()),
                 params);
}

ArchiveRules::Captions ArchiveEditor::captions() const
{
    ArchiveRules::Captions out;
    for (const ArchiveLayout::Field &field : m_layout.fields)
        out.insert(QString::fromLatin1(field.column).toLower(), QString::fromUtf8(field.caption));
    return out;
}

bool ArchiveEditor::Save()
{
    if (!m_dirty)
        return true;
    QString fault;
    try {
        fault = checkRows();
        if (fault.isEmpty()) {
            write();
            return Init(m_db);
        }
    } catch (const Refused &refusal) {
        fault = refusal.description();
    } catch (const KdError &e) {
        // A code another user added between the comparison and the insert
        // fails the insert: named as any change since the grid was filled.
        try {
            fault = changedSinceRefusal(keysOfSave(rowsToWrite()).keys());
        } catch (const KdError &) {
        }
        if (fault.isEmpty())
            fault = QStringLiteral("保存失败：") + e.description();
    }
    ShowMsg(fault, MsgStyle::Warning);
    return false;
}

void ArchiveEditor::done(int result)
{
    if (m_dirty) {
        const int answer = ShowMsg(QStringLiteral("数据已修改，是否保存？"), MsgStyle::Question);
        if (answer == ModalSeam::Yes && !Save())
            return;
    }
    QDialog::done(result);
}
