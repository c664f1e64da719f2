#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class VoucherModel;
struct VoucherItemDef;

// Writes and deletes the document a VoucherModel holds: the head row and
// its lines, with statements on the model's connection inside the
// caller's transaction. Failures throw KdError; the caller rolls back.
class VoucherWriter
{
public:
    explicit VoucherWriter(VoucherModel &model) : m(model) {}

    // New document: insert; changed one: update the head, update, insert
    // and delete lines to match.
    void write();
    // The shown document's lines, then its head.
    void remove();

    // The value a field's text is stored as (KdError for a text that is not
    // a number or date where one is needed).
    static QVariant toStored(const VoucherItemDef &def, const QString &text);

private:
    QVariant writeHead();
    void writeLines(const QVariant &link);
    QVariant insertRow(const QString &table, const QStringList &columns, const QVariantList &values,
                       const QString &returning);

    VoucherModel &m;
};
