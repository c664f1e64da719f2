#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class FlexGrid;
class KdDatabase;

// The business-service stand-in: the source documents of one booked
// operation (by process number) or of one general-ledger voucher (by its
// id), read from the side's ledger rows and listed one per document; a
// double-click or Enter opens a document through the module's viewer.
class KdBizService : public QDialog
{
    Q_OBJECT
public:
    // Opens one document (side, type code, number, counterparty code);
    // false when there is no such document.
    using DocumentOpener = std::function<bool(QWidget *parent, const QString &side, const QString &type,
                                              const QString &number, const QString &dwCode)>;
    static void setDocumentOpener(DocumentOpener opener);

    // Lists the documents and shows them modally; n is 1 (nothing shown)
    // when none were found, else 0.
    static void ShowSource(QWidget *parent, KdDatabase &db, const QString &side, const QString &id, int &n);

    KdBizService(KdDatabase &db, const QString &side, const QString &id, QWidget *parent = nullptr);
    int documentCount() const;
    FlexGrid *grid() const { return Grid; }
    void openRow(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FlexGrid *Grid = nullptr;
    QString m_side;
    QStringList m_dwCodes;
};
