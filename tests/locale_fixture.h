// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// An ISO-8859-1 locale made for the test in a folder of its own (glibc finds it through
// LOCPATH), so that the tests need no locale installed on the system.
#ifndef VANTIL_TESTS_LOCALE_FIXTURE_H
#define VANTIL_TESTS_LOCALE_FIXTURE_H

#include <QProcess>
#include <QTemporaryDir>
#include <QtGlobal>

class Latin1Locale
{
public:
    // Makes the locale; false (and the reason in error()) where localedef failed.
    bool make()
    {
        QProcess localedef;
        localedef.setProcessChannelMode(QProcess::MergedChannels);
        localedef.start(QStringLiteral("localedef"),
            { QStringLiteral("-i"), QStringLiteral("en_US"), QStringLiteral("-f"),
                QStringLiteral("ISO-8859-1"), dir.filePath(QStringLiteral("en_US.ISO-8859-1")) });
        if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0) {
            why = localedef.readAll();
            return false;
        }
        return true;
    }

    QByteArray error() const { return why; }

    // Sets the environment to the Latin-1 locale, or to UTF-8 with latin1 false.
    void use(bool latin1)
    {
        qunsetenv("LC_ALL");
        qunsetenv("LC_CTYPE");
        qputenv("LOCPATH", dir.path().toLocal8Bit());
        qputenv("LANG", latin1 ? "en_US.ISO-8859-1" : "C.UTF-8");
    }

private:
    QTemporaryDir dir;
    QByteArray why;
};

#endif
