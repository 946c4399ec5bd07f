// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

// The main window: a swatch and the two texts of the colour under the cursor, refreshed on
// every turn of the event loop, and the keys that copy, save and export that colour.
#ifndef VANTIL_VORREL_H
#define VANTIL_VORREL_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

class Vorrel : public QWidget
{
    Q_OBJECT

public:
    Vorrel();

    void vorrel_ui();

public slots:
    void takeColor();
    void copyColor();
    void saveColor();
    void exportColor();
    void showDialog();

private:
    void reportFailure(const QString &message);
    void tell(const char *why);
    void explainWaiting();

    // The colours saved since the last export, in the order of saving; always of one length.
    QStringList color_rgb;
    QStringList color_hex;
    QStringList color_name;

    QFrame *frm = nullptr;
    QLabel *lbl1 = nullptr; // the rgb text: with lbl2, the only holder of the current colour
    QLabel *lbl2 = nullptr; // the hexadecimal text
    QPushButton *btn = nullptr;
    QTimer *timer = nullptr;

    // Set while the screen cannot be read, so that a run of failed ticks is reported only once.
    bool read_failing = false;
    // What the user was last told of why the screen cannot be read, or why no reading is
    // taken yet, so that a reason is not said again straight after itself.
    QByteArray told_why;
    // Running while the screen is not ready for a reason it gives (whyWaiting()), from the
    // first such tick on; invalid otherwise.
    QElapsedTimer waiting;
};

// The path from which to load the resource file relative_path.
QString resource_path(const QString &relative_path);

#endif
