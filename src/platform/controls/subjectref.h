#pragma once

#include <QDialog>
#include <QString>

class KdDatabase;
class QLineEdit;
class QTableWidget;
class ZzPubFun;

// What the subject and item reference dialogs hand back. Two call
// protocols read it: the document card's (vStartValue in; bChosen with
// cSubjCode or cItemCode out) and the settlement form's (Viewpara1 in;
// Isreturn with Viewreturn1 out). GetResult fills both.
struct ZzRefResult
{
    QString vStartValue;
    bool bChosen = false;
    QString cSubjCode;
    QString cItemCode;
    QString Viewpara1;
    bool Isreturn = false;
    QString Viewreturn1;
};

// A modal list of codes and names with a search field: Enter or a double
// click chooses the current row, Esc cancels.
class KdCodeRef : public QDialog
{
    Q_OBJECT
public:
    void SetPubFun(const ZzPubFun *pubFun) { m_pubFun = pubFun; }
    void SetLogin(KdDatabase *db) { m_db = db; }
    void PutResult(const ZzRefResult &result) { m_result = result; }
    // Shows the list modally (through the dialog seam).
    void Show();
    void GetResult(ZzRefResult &result) const { result = m_result; }

    QLineEdit *Search() const { return m_search; }
    QTableWidget *List() const { return m_list; }

protected:
    explicit KdCodeRef(const QString &caption, QWidget *parent);
    // The rows to offer: code and name, in order.
    virtual QList<QPair<QString, QString>> rows() const = 0;
    // The chosen code goes into the result.
    virtual void take(const QString &code) = 0;
    QString startText() const { return m_result.vStartValue.isEmpty() ? m_result.Viewpara1 : m_result.vStartValue; }

    const ZzPubFun *m_pubFun = nullptr;
    KdDatabase *m_db = nullptr;
    ZzRefResult m_result;

private:
    void fill();
    void filter(const QString &text);
    void choose();

    QLineEdit *m_search = nullptr;
    QTableWidget *m_list = nullptr;
};

// Subjects of the chart of accounts; the start value is a code to begin at.
class KdSubjRef : public KdCodeRef
{
    Q_OBJECT
public:
    explicit KdSubjRef(QWidget *parent = nullptr);
    // Kept for the call order of the callers; the list is read on Show.
    void Prepare() {}

protected:
    QList<QPair<QString, QString>> rows() const override;
    void take(const QString &code) override;
};

// Items of one item class (the start value); class "ch" lists inventories.
class KdItemRef : public KdCodeRef
{
    Q_OBJECT
public:
    explicit KdItemRef(QWidget *parent = nullptr);

protected:
    QList<QPair<QString, QString>> rows() const override;
    void take(const QString &code) override;
};
