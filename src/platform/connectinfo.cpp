/*
 * Parses a connection string of "Key=value" pairs into a case-insensitive map, works out which
 * engine it names and writes it back with the keys in a fixed order. parse splits the text with
 * splitPairs and stores each key lowercased in m_values. It then runs validate, which sets
 * m_engine and leaves an error message in m_error when the driver is unknown, or when a PostgreSQL
 * string lacks a database or has a bad schema name. setValue runs validate again after every
 * change, so m_engine and m_error follow the current values. toString and toDisplayString share
 * build and differ only in whether the password is written.
 */
#include "platform/connectinfo.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Canonical spelling and order of the keys we know.
const QStringList &knownKeys()
{
    // Built once on first use; build writes these keys in this order and any other keys after
    // them.
    static const QStringList keys = {
        QStringLiteral("Driver"), QStringLiteral("Host"),     QStringLiteral("Port"),
        QStringLiteral("User"),   QStringLiteral("Password"), QStringLiteral("Database"),
        QStringLiteral("Schema"), QStringLiteral("System"),
    };
    return keys;
}

// A key matching a known one in any case gets the known spelling, as "HOST" to "Host"; any other
// key only has its first letter raised, as "timeout" to "Timeout".
QString canonicalKey(const QString &lowerKey)
{
    for (const QString &key : knownKeys())
        if (key.compare(lowerKey, Qt::CaseInsensitive) == 0)
            return key;
    return lowerKey.isEmpty() ? lowerKey : lowerKey.front().toUpper() + lowerKey.mid(1);
}

bool parseEngine(const QString &driver, SqlEngine *engine)
{
    // Case and surrounding blanks are ignored, and a missing or blank Driver selects SQLite; for
    // an unknown name *engine is left as it was and false is returned.
    const QString d = driver.trimmed().toLower();
    if (d.isEmpty() || d == QLatin1String("sqlite") || d == QLatin1String("qsqlite")) {
        *engine = SqlEngine::SQLite;
        return true;
    }
    if (d == QLatin1String("postgresql") || d == QLatin1String("postgres") || d == QLatin1String("qpsql")) {
        *engine = SqlEngine::PostgreSQL;
        return true;
    }
    return false;
}

// A value holding ';' or starting with '{' is written in braces, as
// "Password={a;b}", so that it survives a round trip.
QString quoted(const QString &value)
{
    if (value.contains(QLatin1Char(';')) || value.startsWith(QLatin1Char('{')))
        return QLatin1Char('{') + value + QLatin1Char('}');
    return value;
}

// Splits "k=v;k={v;w}" into pairs; false for an unclosed brace or a part
// that is not "key=value".
bool splitPairs(const QString &text, QList<QPair<QString, QString>> *pairs)
{
    // Each turn reads one part starting at i and leaves i just past the ';' that ends it: "Host=a;
    // Password={x;y} ;Port=5" yields (Host, a), (Password, x;y) and (Port, 5).
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i);
        // The part has no '=' before its ';' or the end, as the empty part in ";;" or after a
        // trailing ';'.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // a part without '=': only blanks are allowed
            const QString part = text.mid(i, semi < 0 ? n - i : semi - i);
            if (!part.trimmed().isEmpty())
                return false;
            if (semi < 0)
                break;
            i = semi + 1;
            continue;
        }
        // The key and an unbraced value are trimmed; a braced value is taken exactly as written
        // between the braces.
        const QString key = text.mid(i, eq - i).trimmed();
        qsizetype v = eq + 1;
        while (v < n && text.at(v).isSpace())
            ++v;
        QString value;
        if (v < n && text.at(v) == QLatin1Char('{')) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), v + 1);
            if (close < 0)
                return false;
            value = text.mid(v + 1, close - v - 1);
            // Anything between the closing brace and the next ';' is dropped.
            const qsizetype next = text.indexOf(QLatin1Char(';'), close + 1);
            i = next < 0 ? n : next + 1;
        } else {
            const qsizetype next = text.indexOf(QLatin1Char(';'), v);
            value = text.mid(v, (next < 0 ? n : next) - v).trimmed();
            i = next < 0 ? n : next + 1;
        }
        pairs->append({key, value});
    }
    return true;
}

bool isPlainIdentifier(const QString &name)
{
    // A schema name must start with an ASCII letter or underscore and hold only ASCII letters,
    // digits and underscores: "acct_01" passes, "1acct" and "a-b" fail.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

} // namespace

ConnectInfo ConnectInfo::parse(const QString &connectString)
{
    ConnectInfo info;
    QList<QPair<QString, QString>> pairs;
    // On a split failure validate does not run, so m_engine is not set from this text.
    if (!splitPairs(connectString, &pairs)) {
        info.m_error = QStringLiteral("连接串格式错误");
        return info;
    }
    for (const auto &[key, value] : std::as_const(pairs)) {
        if (key.isEmpty()) {
            info.m_error = QStringLiteral("连接串格式错误：缺少参数名");
            return info;
        }
        // Keys are stored lowercased, so "HOST" and "host" are one key and a later pair overwrites
        // an earlier one.
        info.m_values.insert(key.toLower(), value);
    }
    info.validate();
    return info;
}

void ConnectInfo::validate()
{
    // Cleared first so an old error does not outlive its values; for PostgreSQL the schema check
    // runs after the database check, and its message replaces the database message when both fail.
    m_error.clear();
    if (!parseEngine(value(QStringLiteral("Driver")), &m_engine)) {
        m_error = QStringLiteral("不支持的数据库类型：%1").arg(value(QStringLiteral("Driver")));
        return;
    }
    if (m_engine == SqlEngine::PostgreSQL) {
        if (value(QStringLiteral("Database")).isEmpty())
            m_error = QStringLiteral("连接串缺少数据库名（Database）");
        const QString schema = value(QStringLiteral("Schema"));
        if (!schema.isEmpty() && !isPlainIdentifier(schema))
            m_error = QStringLiteral("账套名不合法：%1").arg(schema);
    }
}

QString ConnectInfo::value(const QString &key) const
{
    // The caller's case is ignored; a missing key yields an empty string.
    return m_values.value(key.toLower());
}

void ConnectInfo::setValue(const QString &key, const QString &value)
{
    const QString k = key.toLower();
    // An empty value removes the key, so build never writes it.
    if (value.isEmpty())
        m_values.remove(k);
    else
        m_values.insert(k, value);
    validate();
}

QString ConnectInfo::accountName() const
{
    // For SQLite the name is the database file's name without its last suffix, as "books" for
    // "/data/books.db"; an in-memory database has no name.
    if (m_engine == SqlEngine::PostgreSQL)
        return value(QStringLiteral("Schema"));
    const QString file = value(QStringLiteral("Database"));
    if (file.isEmpty() || file == QLatin1String(":memory:"))
        return {};
    return QFileInfo(file).completeBaseName();
}

namespace {

QString build(const QMap<QString, QString> &values, SqlEngine engine, bool withPassword)
{
    QStringList parts;
    // Driver always comes first and is spelled from m_engine, so "qpsql" in the input is written
    // back as "PostgreSQL".
    parts << QStringLiteral("Driver=%1").arg(engine == SqlEngine::PostgreSQL ? QStringLiteral("PostgreSQL")
                                                                             : QStringLiteral("SQLite"));
    auto add = [&](const QString &lowerKey, const QString &value) {
        // Driver was written already; keys with empty values are skipped.
        if (lowerKey == QLatin1String("driver") || value.isEmpty())
            return;
        if (!withPassword && lowerKey == QLatin1String("password"))
            return;
        parts << canonicalKey(lowerKey) + QLatin1Char('=') + quoted(value);
    };
    // Known keys go in knownKeys order, then the rest in the map's order, which is the sorted
    // order of their lowercased names.
    for (const QString &key : knownKeys())
        add(key.toLower(), values.value(key.toLower()));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!knownKeys().contains(it.key(), Qt::CaseInsensitive))
            add(it.key(), it.value());
    return parts.join(QLatin1Char(';'));
}

} // namespace

QString ConnectInfo::toString() const
{
    return build(m_values, m_engine, true);
}

QString ConnectInfo::toDisplayString() const
{
    // The same string with Password left out, for showing.
    return build(m_values, m_engine, false);
}
