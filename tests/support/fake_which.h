#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// A directory put first on PATH, holding a "which" that behaves as the test says.
class FakeWhich
{
public:
    FakeWhich() : m_oldPath(qgetenv("PATH")) { qputenv("PATH", m_dir.path().toUtf8() + ':' + m_oldPath); }
    ~FakeWhich() { qputenv("PATH", m_oldPath); }

    void script(const QByteArray &body)
    {
        QFile file(m_dir.filePath(QStringLiteral("which")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body + '\n');
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};
