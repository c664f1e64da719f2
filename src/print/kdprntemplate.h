#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// The document print-template service: a template per key (the kind of
// document) in the account database says which fields of the head and of
// the lines print, in what order, under which caption and how wide. A
// document is found by its template's link column (cLink, Auto_ID, PBVID,
// SBVID). Each user keeps, per key, the entry of
// the Print menu that a plain click on Print runs.
namespace KdPrnTemplate {

struct Field
{
    bool operator==(const Field &) const = default;

    int section = 0;        // 0 head, 1 lines
    QString field;
    QString caption;
    int width = 10;         // characters
    int order = 0;
    bool shown = true;
};

struct Template
{
    QString key;
    QString title;
    QString headTable, bodyTable, linkField;
    QString bodyKey;        // the lines print in its order
    QList<Field> fields;    // by section and order
    bool isValid() const { return !key.isEmpty(); }
};

// The entries of the card's Print menu that a plain click may run.
QStringList Entries();

// The template of a key; invalid when there is none.
Template Load(const QString &key);
// Writes what the designer changed from `shown` (the template as it read
// it) to `edited`: only the fields and the title whose order, caption,
// width or shown flag the user changed. One another user changed since it
// was read is refused and nothing is written: the refusal names it; ""
// when saved. KdError on a database failure.
QString Save(const Template &shown, const Template &edited);

// The entry a plain click runs: the user's choice for the key, else "打印".
QString DefaultEntry(const QString &key);
// Asks the user which entry a plain click runs from now on; false when cancelled.
bool SetDefault(const QString &key, QWidget *parent = nullptr);
void StoreDefault(const QString &key, const QString &entry);

// Whether the user may print ("" `action`) or design ("设计") with the
// key's template: printing needs the side's document right, design the
// right of the template design of the kind. Without it: nothing is said.
bool CheckRight(const QString &key, const QString &action = {});

// The document as its template prints it; "" when the key has no template
// or no document has the link.
QString DocumentHtml(const QString &key, const QString &link);

// Print, preview, design. Each says why when it cannot: no template, no
// right ("您没有进行该操作的权限。"). A print goes to the window's print
// control (a PDF file without a printer).
bool PrintDoc(const QString &key, const QString &link, QWidget *window);
bool PreviewDoc(const QString &key, const QString &link, QWidget *window);
bool DesignTemplate(const QString &key, const QString &link, QWidget *window);

// The refusal of the service, titled "提示".
void ShowNoRight(QWidget *parent);

} // namespace KdPrnTemplate
