#pragma once

// A document as the checks and the save see it, held in memory and written
// by plain inserts: every header key (column + "T") and line key (column +
// "B") that names a column of its table is written when it has a text.

#include "documents/documentkinds.h"
#include "documents/vouchdocument.h"
#include "kit/kddatabase.h"
#include "kit/money.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <QVector>

class FakeDocument : public VouchDocument
{
public:
    // The DocumentKind looked up for the type decides the tables, the join column and the family
    // that WriteVouch uses.
    FakeDocument(const KdDatabase &db, const QString &type) : m_db(db), m_kind(DocumentKindOf(type)) {}

    // VouchNumberControl
    int EditState() const override { return state; }
    // Keys are lower-cased both when written and when read, so field names match regardless of
    // case.
    QString ItemText(const QString &field) const override { return head.value(field.toLower()); }
    void SetItemText(const QString &field, const QString &text) override { head.insert(field.toLower(), text); }
    void SetItemLocked(const QString &field, bool locked) override { Q_UNUSED(field) Q_UNUSED(locked) }

    QString LineText(const QString &key, int line) const override
    {
        // Lines are numbered from 1. A number outside 1..RowCount() reads as an empty text.
        return line >= 1 && line <= lines.size() ? lines[line - 1].value(key.toLower()) : QString();
    }
    void SetLineText(const QString &key, int line, const QString &text) override
    {
        // The caller must pass a line that exists (1..RowCount()), because this indexes the vector
        // directly.
        lines[line - 1].insert(key.toLower(), text);
    }
    // Tests list keys in missing in lower case, and those keys are reported as absent from the
    // template.
    bool HasItem(const QString &key) const override { return !missing.contains(key.toLower()); }
    QString ItemCaption(const QString &key) const override
    {
        // Gives cCusAbbNameT a fixed caption and every other key its own name, so messages that
        // quote a caption have a known text.
        return key.compare(QLatin1String("cCusAbbNameT"), Qt::CaseInsensitive) == 0 ? QStringLiteral("供 应 商")
                                                                                      : key;
    }
    int RowCount() const override { return int(lines.size()); }
    int AddLine() override
    {
        // Returns the new line's 1-based number, which addLine then passes to SetLineText.
        lines.append(QHash<QString, QString>());
        return int(lines.size());
    }
    int PrepareWrite() override { return prepareResult; }
    int WriteVouch() override
    {
        ++writes;
        // The header goes in first. If a failure is pending, the write stops with the header
        // stored and no lines, and returns -1.
        const qint64 id = insert(m_kind.headTable, head, QStringLiteral("T"), {});
        if (failWrites > 0) {
            // the head is in, the lines are not: the save must undo the head
            --failWrites;
            return -1;
        }
        // The lines' join value is chosen in order. The "Other" family uses the header's cLinkT.
        // Any other family uses the header's join column, or the id returned by insert when that
        // is empty.
        QString join = ItemText(m_kind.joinColumn + QStringLiteral("T"));
        if (m_kind.family == DocFamily::Other)
            join = ItemText(QStringLiteral("cLinkT"));
        else if (join.isEmpty())
            join = QString::number(id);
        for (const auto &line : lines) {
            QHash<QString, QString> values = line;
            // The join key is added with the line suffix "b", so that insert writes it into the
            // line table's join column.
            values.insert(m_kind.joinColumn.toLower() + QStringLiteral("b"), join);
            insert(m_kind.lineTable, values, QStringLiteral("B"), {});
        }
        return 0;
    }
    void Refresh() override { ++refreshes; }

    // Header and lines from "key=value" texts.
    void set(const QStringList &pairs)
    {
        // The key is the text before the first '=' and the value is everything after it, so a
        // value may itself contain '='.
        for (const QString &p : pairs)
            SetItemText(p.section(u'=', 0, 0), p.section(u'=', 1));
    }
    void addLine(const QStringList &pairs)
    {
        const int line = AddLine();
        for (const QString &p : pairs)
            SetLineText(p.section(u'=', 0, 0), line, p.section(u'=', 1));
    }

    int state = 2;
    QHash<QString, QString> head;               // keys in lower case
    QVector<QHash<QString, QString>> lines;
    QStringList missing;                         // keys the template lacks, lower case
    int prepareResult = 0;
    int failWrites = 0;
    int writes = 0;
    int refreshes = 0;

private:
    qint64 insert(const QString &table, const QHash<QString, QString> &values, const QString &suffix,
                  const QString &)
    {
        QStringList columns;
        QVariantList params;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // Only keys that end in the suffix (lower-cased, like the keys) and have a non-empty
            // value are written.
            if (!it.key().endsWith(suffix.toLower()) || it.value().isEmpty())
                continue;
            // Dropping the one-letter suffix gives the column: "iamount_ft" becomes "iamount_f".
            const QString column = it.key().chopped(1);
            // Keys that name no column of the table are skipped, and so is Auto_ID.
            if (!m_db.ColumnExists(table, column) || column.compare(QLatin1String("Auto_ID"), Qt::CaseInsensitive) == 0)
                continue;
            columns << column;
            // Money columns are parsed as Money. The three listed date columns are read as
            // yyyy-MM-dd, and an unparsable date gives a null QDate. Every other value is bound as
            // text.
            if (m_db.IsMoneyColumn(column))
                params << QVariant::fromValue(Money::fromString(it.value()));
            else if (QStringList{"dvouchdate", "dpbvdate", "ddate"}.contains(column))
                params << QDate::fromString(it.value(), QStringLiteral("yyyy-MM-dd"));
            else
                params << it.value();
        }
        // One '?' placeholder per kept column, matching params in order.
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        m_db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(u','), marks.join(u',')),
                     params);
        return 0;
    }

    KdDatabase m_db;
    DocumentKind m_kind;
};
