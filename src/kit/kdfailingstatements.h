#pragma once

// For tests of what a window does when the database fails: while one
// lives, every statement this thread runs fails before it reaches the
// engine, as statements fail once the server has gone away.
class KdFailingStatements
{
public:
    KdFailingStatements();
    ~KdFailingStatements();
    KdFailingStatements(const KdFailingStatements &) = delete;
    KdFailingStatements &operator=(const KdFailingStatements &) = delete;
};
