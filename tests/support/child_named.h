#pragma once

#include <QObject>
#include <QString>

#include <cstdio>
#include <cstdlib>

// The descendant of this type and object name; a missing one ends the test at once, with the
// name, instead of a crash further on.
template<typename T>
T *childNamed(const QObject *parent, const QString &name)
{
    T *child = parent->findChild<T *>(name);
    if (!child) {
        std::fprintf(stderr, "no child named %s\n", qPrintable(name));
        std::abort();
    }
    return child;
}
