#pragma once

#include "db/archiverules.h"
#include "kit/kddatabase.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QVariant>

class QTableWidget;

// One base archive as its editor shows it: the table, its key (the first
// field), the fields shown with their captions and the values a new row
// takes in the fields not shown. The archive's rules (what a row must be,
// which rows keep a code in use) are the table's own, shared with every
// other writer.
struct ArchiveLayout
{
    struct Field
    {
        const char *column;
        const char *caption;
        bool number = false;
    };

    QString formName;
    QString caption;
    QString table;
    QList<Field> fields;
    QList<QPair<QString, QVariant>> newRowValues;
    // A list without a key of its own (several rows per code): saving
    // writes it anew as a whole.
    bool replaceAll = false;
};

// A table editor over one base archive: rows added, changed and deleted in
// the grid and written by Save in one transaction.
class ArchiveEditor : public QDialog
{
    Q_OBJECT
public:
    explicit ArchiveEditor(const ArchiveLayout &layout, QWidget *parent = nullptr);

    // Reads the archive; false when it cannot be read.
    bool Init(const KdDatabase &db);
    // Writes the grid's changes; false, with the refusal shown and nothing
    // written, when a row is not right.
    bool Save();

    QTableWidget *grid() const { return m_grid; }
    void addRow();
    void deleteRow();

    void done(int result) override;

private:
    QString checkRows() const;
    QStringList rowValues(int row) const;
    ArchiveRules::Row archiveRow(int row, bool isNew) const;
    QList<int> rowsToWrite() const;
    ArchiveRules::Captions captions() const;
    void write();
    QString usedCodeRefusal() const;
    bool inUse(const QString &code) const;

    ArchiveLayout m_layout;
    KdDatabase m_db;
    QTableWidget *m_grid = nullptr;
    QList<QStringList> m_loaded;       // rows as read, by their key
    QStringList m_deleted;             // keys of loaded rows deleted in the grid
    bool m_dirty = false;
};
