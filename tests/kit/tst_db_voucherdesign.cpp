#include "testdb.h"

#include "db/accountschema.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "kit/voucherdesign.h"
#include "kit/vouchertemplate.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace {

// Where a header field shows: "row,column" of its pair, "-" when hidden.
QString placeOf(const VoucherTemplate &t, const QString &key)
{
    const QVector<QPoint> places = t.headerPlaces();
    for (int i = 0; i < t.headerCount; ++i) {
        if (t.items[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return places[i].x() < 0 ? u"-"_s : u"%1,%2"_s.arg(places[i].y()).arg(places[i].x());
    }
    return u"?"_s;
}

int indexOf(const VoucherTemplate &t, const QString &key)
{
    for (const VoucherItemDef &def : t.items) {
        if (def.key.compare(key, Qt::CaseInsensitive) == 0)
            return def.v_index;
    }
    return 0;
}

} // namespace

// A template designed: fields moved, aligned, hidden and shown, written
// back in one transaction and read again as the cards read it.
class TestVoucherDesign : public QObject
{
    Q_OBJECT

private:
    TestStore m_store;
    KdDatabase m_db;

    VoucherTemplate stored(const QString &name)
    {
        QString why;
        std::optional<VoucherTemplate> t = VoucherTemplate::load(m_db, name, &why);
        if (!t)
            qFatal("%s", qPrintable(why));
        return *t;
    }

private slots:
    void initTestCase()
    {
        m_db.Open(m_store.accountConnectString(u"acc_design"_s));
        AccountSchema::create(m_db);
    }

    // A template never designed shows its fields in order, three a row;
    // a move changes places with the field there, or takes a free place.
    void movesAndAlignments()
    {
        VoucherDesign design(stored(u"ApVouch"_s));
        const VoucherTemplate &t = design.Template();
        QCOMPARE(placeOf(t, u"cVouchIDT"_s), u"0,0"_s);
        QCOMPARE(placeOf(t, u"dVouchDateT"_s), u"0,1"_s);
        QCOMPARE(placeOf(t, u"cDwCodeT"_s), u"0,2"_s);
        QCOMPARE(placeOf(t, u"cCusAbbNameT"_s), u"1,0"_s);
        QCOMPARE(placeOf(t, u"cDeptCodeT"_s), u"-"_s);

        const int number = indexOf(t, u"cVouchIDT"_s);
        QVERIFY(design.Move(number, 0, 1));
        QCOMPARE(placeOf(t, u"cVouchIDT"_s), u"0,1"_s);
        QCOMPARE(placeOf(t, u"dVouchDateT"_s), u"0,0"_s);
        QVERIFY(!design.Move(indexOf(t, u"dVouchDateT"_s), -1, 0));   // no row above the first
        QVERIFY(design.MoveTo(number, 9, 3));
        QCOMPARE(placeOf(t, u"cVouchIDT"_s), u"9,3"_s);
        QVERIFY(!design.MoveTo(number, 0, 6));                         // wider than the card

        // The marked fields into the first one's row, or its column.
        const int digest = indexOf(t, u"cDigestT"_s);
        design.AlignRow({number, digest});
        QCOMPARE(placeOf(t, u"cDigestT"_s).section(u',', 0, 0), u"9"_s);
        design.AlignColumn({indexOf(t, u"dVouchDateT"_s), number});
        QCOMPARE(placeOf(t, u"cVouchIDT"_s).section(u',', 1), u"0"_s);

        // A body column changes places with its neighbour.
        const int code = indexOf(t, u"cCodeB"_s);
        QVERIFY(design.Move(code, 0, -1));
        QCOMPARE(t.items[code - 2].key, u"cCodeB"_s);
        QCOMPARE(t.items[code - 1].key, u"cDirectionB"_s);
        QVERIFY(!design.Move(t.headerCount + 1, 0, -1));               // the first column stays first
    }

    void hideAndShow()
    {
        VoucherDesign design(stored(u"ApVouch"_s));
        const VoucherTemplate &t = design.Template();
        QCOMPARE(design.Hide(indexOf(t, u"cVouchIDT"_s)), u"“单据编号”是必输项目，不能删除。"_s);
        QCOMPARE(placeOf(t, u"cVouchIDT"_s), u"0,0"_s);
        const int digest = indexOf(t, u"cDigestT"_s);
        QCOMPARE(design.Hide(digest), QString());
        QCOMPARE(placeOf(t, u"cDigestT"_s), u"-"_s);
        QVERIFY(design.HiddenItems().contains(digest));
        // Shown again, a field takes the first free place.
        QCOMPARE(design.Hide(indexOf(t, u"cCusAbbNameT"_s)), QString());
        design.Show(digest);
        QCOMPARE(placeOf(t, u"cDigestT"_s), u"1,0"_s);
    }

    // Saved, the template reads back with the fields where the design left
    // them; a failure on the last row leaves every row as it was.
    void saveAndRollBack()
    {
        VoucherDesign design(stored(u"ApPurP"_s));
        const int number = indexOf(design.Template(), u"cPBVCodeT"_s);
        QVERIFY(design.MoveTo(number, 4, 2));
        design.SetCaption(number, u"发票号码"_s);
        design.SetWidth(number, 20);
        QVERIFY(design.IsModified());
        design.Save(m_db);
        QVERIFY(!design.IsModified());
        VoucherTemplate again = stored(u"ApPurP"_s);
        QCOMPARE(placeOf(again, u"cPBVCodeT"_s), u"4,2"_s);
        QCOMPARE(again.items[number - 1].V_CName, u"发票号码"_s);
        QCOMPARE(again.items[number - 1].width, 20);
        // another template keeps its own layout
        QVERIFY(placeOf(stored(u"ApPurZ"_s), u"cPBVCodeT"_s) != u"4,2"_s);

        VoucherDesign failing(again);
        QVERIFY(failing.MoveTo(number, 0, 0));
        const int last = int(failing.Template().items.size());
        failing.SetCaption(last, u"坏\u0000"_s);
        QVERIFY_THROWS_EXCEPTION(KdError, failing.Save(m_db));
        QCOMPARE(placeOf(stored(u"ApPurP"_s), u"cPBVCodeT"_s), u"4,2"_s);
        QVERIFY(failing.IsModified());
        QCOMPARE(m_db.TransLevel(), 0);
    }

    // Two users design one template: the later save of a design opened
    // before the earlier save writes nothing unless told to overwrite; a
    // design saved twice by its own user is no conflict with itself.
    void laterSaveDoesNotUndoAnEarlierOne()
    {
        VoucherDesign first(stored(u"ApVouch"_s)), second(stored(u"ApVouch"_s));
        first.NoteStoredState(m_db);
        second.NoteStoredState(m_db);
        const int digest = indexOf(first.Template(), u"cDigestT"_s);
        first.SetCaption(digest, u"备注一"_s);
        QVERIFY(first.Save(m_db));
        first.SetWidth(digest, 30);
        QVERIFY(first.Save(m_db));

        second.SetCaption(digest, u"备注二"_s);
        QVERIFY(!second.Save(m_db));
        QCOMPARE(m_db.TransLevel(), 0);
        QCOMPARE(stored(u"ApVouch"_s).items[digest - 1].V_CName, u"备注一"_s);
        QVERIFY(second.IsModified());
        QVERIFY(second.Save(m_db, true));
        QCOMPARE(stored(u"ApVouch"_s).items[digest - 1].V_CName, u"备注二"_s);
    }
};

QELMAR_TEST_MAIN(TestVoucherDesign)
#include "tst_db_voucherdesign.moc"
