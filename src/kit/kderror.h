#pragma once

#include <QString>
#include <stdexcept>

// A failed database statement or another run-time error of the platform
// layer. `description` is the text shown to the user after the caller's own
// words (the engine's message); it never carries bound values or passwords.
class KdError : public std::runtime_error
{
public:
    explicit KdError(const QString &description, const QString &sql = {})
        : std::runtime_error(description.toStdString()), m_description(description), m_sql(sql) {}

    const QString &description() const { return m_description; }
    const QString &sql() const { return m_sql; }

private:
    QString m_description;
    QString m_sql;
};
