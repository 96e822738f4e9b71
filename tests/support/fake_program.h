#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

// A shell script put first on PATH under a program's name. It answers by its first argument
// ("signin", "item", ...): prints <arg>.out and <arg>.err, sleeps <arg>.sleep seconds, exits with
// <arg>.code (0 when absent); and records each call: its arguments (one per line in <arg>.argv),
// its whole environment (<arg>.env) and whether standard input gave anything (<arg>.stdin).
class FakeProgram
{
public:
    explicit FakeProgram(const QString &name) : m_name(name), m_oldPath(qgetenv("PATH"))
    {
        const QString path = m_dir.filePath(name);
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n"
                     "d=\"$(dirname \"$0\")\"\n"
                     "k=\"${1:-none}\"\n"
                     "printf '%s\\n' \"$@\" > \"$d/$k.argv\"\n"
                     "env > \"$d/$k.env\"\n"
                     "if IFS= read -r line; then echo open; else echo closed; fi > \"$d/$k.stdin\"\n"
                     "[ -f \"$d/$k.out\" ] && cat \"$d/$k.out\"\n"
                     "[ -f \"$d/$k.err\" ] && cat \"$d/$k.err\" >&2\n"
                     "[ -f \"$d/$k.sleep\" ] && exec sleep \"$(cat \"$d/$k.sleep\")\"\n"
                     "exit \"$(cat \"$d/$k.code\" 2>/dev/null || echo 0)\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_oldPath);
    }
    ~FakeProgram() { qputenv("PATH", m_oldPath); }

    // What the next call with this first argument does.
    void answer(const QString &arg, const QByteArray &out, int code = 0, const QByteArray &err = {})
    {
        write(arg + QStringLiteral(".out"), out);
        write(arg + QStringLiteral(".err"), err);
        write(arg + QStringLiteral(".code"), QByteArray::number(code));
    }
    void hang(const QString &arg, int seconds) { write(arg + QStringLiteral(".sleep"), QByteArray::number(seconds)); }

    bool wasCalled(const QString &arg) const { return QFile::exists(m_dir.filePath(arg + QStringLiteral(".argv"))); }
    QStringList argv(const QString &arg) const
    {
        QStringList lines = QString::fromUtf8(read(arg + QStringLiteral(".argv"))).split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }
    // One variable of the recorded environment; "<unset>" when it was not there.
    QString env(const QString &arg, const QString &name) const
    {
        for (const QByteArray &line : read(arg + QStringLiteral(".env")).split('\n')) {
            if (line.startsWith(name.toUtf8() + '='))
                return QString::fromUtf8(line.mid(name.size() + 1));
        }
        return QStringLiteral("<unset>");
    }
    QString stdinState(const QString &arg) const
    {
        return QString::fromUtf8(read(arg + QStringLiteral(".stdin"))).trimmed();
    }
    // The program is gone from PATH (not installed).
    void uninstall() { QFile::remove(m_dir.filePath(m_name)); }

private:
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }
    QByteArray read(const QString &name) const
    {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString m_name;
    QByteArray m_oldPath;
};
