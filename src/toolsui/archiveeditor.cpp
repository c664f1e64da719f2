#include "toolsui/archiveeditor.h"

#include "commonui/msgbox.h"
#include "kit/kderror.h"
#include "kit/kdtextwidths.h"
#include "platform/modalseam.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int LoadedKeyRole = Qt::UserRole;   // on column 0: the key the row was read with

// A code deleted or renamed that is in use: the save's own refusal.
class UsedCode : public KdError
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
    m_loaded.clear();
    m_deleted.clear();
    try {
        const QStringList names = columnNames(m_layout);
        KdReader r = m_db.Query(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                    .arg(names.join(QStringLiteral(", ")), m_layout.table, names.first()));
        while (r.Next()) {
            const int row = m_grid->rowCount();
            m_grid->insertRow(row);
            QStringList values;
            for (int col = 0; col < names.size(); ++col) {
                const QString text = r.Value(col).toString().trimmed();
                values << text;
                m_grid->setItem(row, col, new QTableWidgetItem(text));
            }
            m_grid->item(row, 0)->setData(LoadedKeyRole, values.first());
            m_loaded << values;
        }
    } catch (const KdError &) {
        return false;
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
    for (const ArchiveLayout::Reference &ref : m_layout.references) {
        QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(QLatin1String(ref.table), QLatin1String(ref.column));
        if (ref.condition)
            sql += QStringLiteral(" AND ") + QLatin1String(ref.condition);
        if (db.Scalar(sql + QStringLiteral(" LIMIT 1"), {code}).isValid())
            return true;
    }
    return false;
}

// The first code deleted or renamed in the grid that a row elsewhere still
// names: asked again inside the save's transaction, since the code may
// have come into use since the click.
QString ArchiveEditor::usedCodeRefusal() const
{
    for (const QString &key : m_deleted)
        if (inUse(key))
            return QStringLiteral("编码[%1]已被使用，不能删除！").arg(key);
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        const QString loadedKey = m_grid->item(row, 0)->data(LoadedKeyRole).toString();
        if (!loadedKey.isEmpty() && loadedKey != rowValues(row).first() && inUse(loadedKey))
            return QStringLiteral("编码[%1]已被使用，不能修改！").arg(loadedKey);
    }
    return {};
}

void ArchiveEditor::deleteRow()
{
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    const QString loadedKey = m_grid->item(row, 0) ? m_grid->item(row, 0)->data(LoadedKeyRole).toString() : QString();
    if (!loadedKey.isEmpty()) {
        try {
            if (inUse(loadedKey)) {
                ShowMsg(QStringLiteral("编码[%1]已被使用，不能删除！").arg(loadedKey), MsgStyle::Warning);
                return;
            }
        } catch (const KdError &e) {
            ShowMsg(e.description(), MsgStyle::Warning);
            return;
        }
        if (ShowMsg(QStringLiteral("确实要删除[%1]吗？").arg(loadedKey), MsgStyle::Question) != ModalSeam::Yes)
            return;
        m_deleted << loadedKey;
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

// The first fault of the grid's rows: a missing or repeated code, a name
// missing, a number that is none, a text too long for its column.
QString ArchiveEditor::checkRows() const
{
    QSet<QString> codes;
    KdDatabase db = m_db;
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        const QStringList values = rowValues(row);
        const QString code = m_layout.replaceAll ? values.join(QLatin1Char('\t')) : values.first();
        if (values.first().isEmpty())
            return QStringLiteral("第%1行的%2不能为空！").arg(row + 1).arg(QString::fromUtf8(m_layout.fields[0].caption));
        if (codes.contains(code.toLower()))
            return QStringLiteral("%1[%2]重复！").arg(QString::fromUtf8(m_layout.fields[0].caption), code);
        codes.insert(code.toLower());
        if (values.size() > 1 && values[1].isEmpty())
            return QStringLiteral("第%1行的%2不能为空！").arg(row + 1).arg(QString::fromUtf8(m_layout.fields[1].caption));
        QList<KdTextWidths::Text> texts;
        for (int col = 0; col < values.size(); ++col) {
            const ArchiveLayout::Field &field = m_layout.fields[col];
            if (field.number) {
                bool ok = true;
                if (!values[col].isEmpty())
                    values[col].toInt(&ok);
                if (!ok)
                    return QStringLiteral("第%1行的%2必须是整数！").arg(row + 1).arg(QString::fromUtf8(field.caption));
            } else {
                texts.append({QLatin1String(field.column), values[col], QString::fromUtf8(field.caption)});
            }
        }
        const QString tooLong = KdTextWidths::Check(db, m_layout.table, texts);
        if (!tooLong.isEmpty())
            return tooLong;
    }
    return {};
}

void ArchiveEditor::write()
{
    const QStringList names = columnNames(m_layout);
    const auto bound = [this](int col, const QString &text) -> QVariant {
        if (m_layout.fields[col].number)
            return text.isEmpty() ? QVariant() : QVariant(text.toInt());
        return text;
    };
    KdTransaction trans(m_db);
    if (const QString refusal = usedCodeRefusal(); !refusal.isEmpty())
        throw UsedCode(refusal);
    if (m_layout.replaceAll)
        m_db.Execute(QStringLiteral("DELETE FROM ") + m_layout.table);
    for (const QString &key : m_deleted)
        m_db.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(m_layout.table, names.first()), {key});
    QStringList assignments;
    for (const QString &name : names)
        assignments << name + QStringLiteral(" = ?");
    QStringList insertNames = names;
    QStringList marks(names.size(), QStringLiteral("?"));
    for (const auto &[column, value] : m_layout.newRowValues) {
        insertNames << column;
        marks << QStringLiteral("?");
    }
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        const QStringList values = rowValues(row);
        QVariantList params;
        for (int col = 0; col < values.size(); ++col)
            params << bound(col, values[col]);
        const QString loadedKey = m_grid->item(row, 0)->data(LoadedKeyRole).toString();
        if (loadedKey.isEmpty() || m_layout.replaceAll) {
            for (const auto &[column, value] : m_layout.newRowValues)
                params << value;
            m_db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(m_layout.table, insertNames.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                         params);
        } else {
            params << loadedKey;
            m_db.Execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                             .arg(m_layout.table, assignments.join(QStringLiteral(", ")), names.first()),
                         params);
        }
    }
    trans.commit();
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
    } catch (const UsedCode &refusal) {
        fault = refusal.description();
    } catch (const KdError &e) {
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
