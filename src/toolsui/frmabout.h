#pragma once

#include <QDialog>

// The about box: the module's title and version, its version record and
// the database engine of the account; "系统信息(&S)…" shows how the
// program was built and what it runs on.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    // Build and runtime of the program, one "name：value" line each.
    static QStringList systemInformation();

private:
    void showSystemInformation();
};
