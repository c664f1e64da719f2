#pragma once

#include "db/archiverules.h"
#include "kit/kddatabase.h"
#include "kit/shownrows.h"

#include <QDialog>
#include <QList>
#include <QMap>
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
    // The first fields that make a row's key. A list without a key of its
    // own (several rows per code) knows a row by all its fields.
    int keyColumns = 1;
};

// A table editor over one base archive: rows added, changed and deleted in
// the grid and written by Save in one transaction. Save writes only the
// columns changed in the grid and refuses, writing nothing, when a row it
// writes was changed by another user since the grid was filled.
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
    QString loadedKey(int row) const;
    QString keyOfRow(int row) const;
    QString shownText(const QString &key, int col) const;
    QList<int> changedColumns(int row) const;
    ArchiveRules::Row archiveRow(int row, bool isNew) const;
    QList<int> rowsToWrite() const;
    ArchiveRules::Captions captions() const;
    QString keyCondition() const;
    QMap<QString, QVariantList> keysOfSave(const QList<int> &rows) const;
    QString changedSinceRefusal(const QStringList &keys) const;
    void write();
    void writeRow(int row);
    QString usedCodeRefusal() const;
    bool inUse(const QString &code) const;

    ArchiveLayout m_layout;
    KdDatabase m_db;
    QTableWidget *m_grid = nullptr;
    ShownRows m_shown;                 // rows as the grid was filled, by key
    QStringList m_deleted;             // keys of shown rows deleted in the grid
    bool m_dirty = false;
};
