#pragma once

#include <QDialog>

class QToolBar;
class Voucher;

// "单据设计": a document template on the document control in design mode.
// The opener names the template (cVouchName) before showing it; the
// toolbar's commands go to the control, which moves, aligns, hides, shows
// and sets fields and stores the template.
class frmVouchDesign : public QDialog
{
    Q_OBJECT
public:
    explicit frmVouchDesign(QWidget *parent = nullptr);

    QString cVouchName;

    Voucher &control() const { return *Voucher1; }
    // Template, title and design mode; run by the first show.
    void Load();

    // The title the control shows for a template name, "" for another.
    static QString TitleOf(const QString &templateName, const QString &side);

public slots:
    void TBReDraw();
    void ButtonClick(const QString &key);

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void openTemplate();
    bool mayClose();

    QToolBar *Toolbar1 = nullptr;
    Voucher *Voucher1 = nullptr;
    bool m_loaded = false;
};
