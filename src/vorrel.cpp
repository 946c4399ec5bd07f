// SPDX-FileCopyrightText: 2026 The Vantil developers
// SPDX-License-Identifier: MIT

#include "vorrel.h"

#include "colortext.h"
#include "exportblock.h"
#include "platform/ansi.h"
#include "platform/output.h"
#include "platform/paths.h"
#include "platform/screen.h"
#include "platform/textfile.h"

#include <QClipboard>
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStringBuilder>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

// The swatch's style sheet, "QWidget { background-color: %s }" filled with the colour's name.
// QColor::name() gives "#rrggbb" in lower case, the same text as the hexadecimal label, so
// the tick fills the template with the text it has already made instead of formatting the
// colour a second time.
const QLatin1String sheetPrefix("QWidget { background-color: ");
const QLatin1String sheetSuffix(" }");

QString swatchStyleSheet(const QString &colorName)
{
    return sheetPrefix % colorName % sheetSuffix;
}

QFont labelFont()
{
    return QFont(QStringLiteral("Arial"), 12);
}

// A line edit takes pasted line breaks and shows each as a space; stored as they are, they
// would break the name's line of the export file in two. They are kept as what was shown.
QString nameAsShown(QString typed)
{
    for (QChar &c : typed) {
        const ushort u = c.unicode();
        if (u == '\n' || u == '\r' || u == QChar::LineSeparator || u == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return typed;
}

} // namespace

Vorrel::Vorrel()
    : QWidget(nullptr)
{
    vorrel_ui();
}

void Vorrel::vorrel_ui()
{
    const QColor black(0, 0, 0);

    color_rgb = QStringList();
    color_hex = QStringList();
    color_name = QStringList();

    frm = new QFrame(this);
    frm->setObjectName(QStringLiteral("frm"));
    frm->setStyleSheet(swatchStyleSheet(black.name()));
    frm->setGeometry(140, 5, 120, 120);

    const QFont font = labelFont();

    lbl1 = new QLabel(QStringLiteral("rgb(0, 0, 0)"), this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->move(10, 10);
    lbl1->resize(150, 20);
    lbl1->setFont(font);

    lbl2 = new QLabel(QStringLiteral("#000000"), this);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    lbl2->move(30, 50);
    lbl2->resize(150, 20);
    lbl2->setFont(font);

    btn = new QPushButton(QStringLiteral("Help"), this);
    btn->setObjectName(QStringLiteral("btn"));
    btn->move(25, 90);
    connect(btn, &QPushButton::clicked, this, &Vorrel::showDialog);

    auto *copy_color = new QShortcut(QKeySequence(Qt::Key_C), this);
    connect(copy_color, &QShortcut::activated, this, &Vorrel::copyColor);
    auto *save_color = new QShortcut(QKeySequence(Qt::Key_S), this);
    connect(save_color, &QShortcut::activated, this, &Vorrel::saveColor);
    auto *export_color = new QShortcut(QKeySequence(Qt::Key_E), this);
    connect(export_color, &QShortcut::activated, this, &Vorrel::exportColor);

    setGeometry(300, 300, 270, 130);
    setFixedSize(270, 130);
    setWindowTitle(QStringLiteral("Vantil"));

    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    connect(timer, &QTimer::timeout, this, &Vorrel::takeColor);
    timer->start(0);

    setWindowIcon(QIcon(resource_path(QStringLiteral("vantil.png"))));

    show();
}

void Vorrel::takeColor()
{
    // A reader that is not reading holds the sampling, as the name prompt does, and never
    // the window: no reading is taken that could not be written whole now. A screen that is
    // not there yet (the user is still choosing what to share) takes none either, and has
    // not failed.
    if (!output::ready())
        return;
    if (!screen::ready()) {
        explainWaiting();
        return;
    }

    screen::Point position {};
    std::uint32_t colorref = 0;
    const char *failure = screen::readUnderCursor(&position, &colorref);

    // A failed read is no colour: showing it as white (or as anything) would be a lie. The
    // swatch, the labels and standard output keep the last reading until reads work again,
    // and a run of failures is reported once, not on each of its thousands of ticks. Where the
    // session keeps the screen from us, the user is told why, at the window too, once for
    // each reason (it may change: sharing allowed, then ended); a later run of failures for a
    // reason already told says nothing more (kwin drawing the pointer into the picture stops
    // a reading at every short hop of the pointer).
    if (failure) {
        // The screen went out of reach between the check above and the read (a monitor's
        // picture taken away as its stream pauses): that is the state of not being ready
        // again, which has not failed, and the next ticks tell what it comes to.
        if (!screen::ready())
            return;
        waiting.invalidate();
        const char *why = screen::whyUnreadable();
        if (why) {
            tell(why);
        } else if (!read_failing) {
            std::fprintf(stderr, "vantil: %s; the last colour stays shown\n", failure);
        }
        read_failing = true;
        return;
    }
    read_failing = false;
    waiting.invalidate();

    const ColorTexts texts = colorTexts(splitColorref(colorref));
    output::writeLines(texts.rgb, texts.rgbLength, texts.hex, ColorTexts::hexLength);

    // setStyleSheet() re-polishes and repaints the swatch even when the sheet is the one it
    // has, and with the pointer at rest that paint was most of a tick's cost, in the program
    // and in the X server. The rgb text names the colour whole, and lbl1 holds the last one
    // shown: where they are equal, the swatch and both labels already show this reading. The
    // first texts ("rgb(0, 0, 0)", with spaces) never equal a reading's, so the first tick
    // always sets them.
    const QLatin1String rgb(texts.rgb, int(texts.rgbLength));
    if (lbl1->text() == rgb)
        return;
    const QString hex = QString::fromLatin1(texts.hex, int(ColorTexts::hexLength));
    frm->setStyleSheet(swatchStyleSheet(hex));
    lbl1->setText(rgb);
    lbl2->setText(hex);
}

// A reader waits for what the desktop has not shown yet (whether the pointer is drawn into its
// picture, a monitor's next frame): for a moment that is no news, for seconds it is. Where it
// says why, that is told once 2 s into the wait; where the wait is for no reason it gives
// (the user still choosing what to share, the pointer crossing between monitors), nothing.
void Vorrel::explainWaiting()
{
    constexpr qint64 patience = 2000; // ms
    const char *why = screen::whyWaiting();
    if (!why) {
        waiting.invalidate();
        return;
    }
    if (!waiting.isValid())
        waiting.start();
    else if (waiting.elapsed() >= patience)
        tell(why);
}

void Vorrel::tell(const char *why)
{
    if (told_why == why)
        return;
    told_why = QByteArray(why);
    reportFailure(QString::fromUtf8(why));
}

void Vorrel::copyColor()
{
    disconnect(timer, &QTimer::timeout, this, &Vorrel::takeColor);

    const QString hex = lbl2->text();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(hex);
    // setText() reports nothing. Where another program holds the clipboard (Windows) or the
    // selection could not be taken (X11), we do not own it afterwards, or it holds other text.
    if (!clipboard->ownsClipboard() || clipboard->text() != hex)
        reportFailure(QStringLiteral("Could not copy %1 to the clipboard.").arg(hex));

    connect(timer, &QTimer::timeout, this, &Vorrel::takeColor);
}

void Vorrel::saveColor()
{
    disconnect(timer, &QTimer::timeout, this, &Vorrel::takeColor);

    bool accepted = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("Input Dialog"),
        QStringLiteral("Enter color name:"), QLineEdit::Normal, QString(), &accepted);
    if (accepted) {
        color_rgb.append(lbl1->text());
        color_hex.append(lbl2->text());
        color_name.append(nameAsShown(name));
    }

    connect(timer, &QTimer::timeout, this, &Vorrel::takeColor);
}

void Vorrel::exportColor()
{
    if (color_name.isEmpty())
        return;

    const std::string path = paths::exportFilePath();

    // The whole block is made and encoded before the file is opened, and goes in with one
    // write: an export either appends all of its lines or leaves the file as it was, and the
    // lists are emptied only once the block is in the file.
    std::vector<SavedColor> colors;
    colors.reserve(std::size_t(color_name.size()));
    for (int i = 0; i < color_name.size(); ++i)
        colors.push_back(SavedColor { color_name.at(i).toStdString(), color_rgb.at(i).toStdString(),
            color_hex.at(i).toStdString() });
    std::string encoded;
    std::string error;
    if (!ansi::encode(exportBlock(colors), &encoded, &error)
        || !textfile::append(path, encoded, &error)) {
        const QString file = QString::fromStdString(path);
        const QString why = QString::fromStdString(error);
        reportFailure(
            QStringLiteral("Could not export the saved colours to %1: %2.").arg(file, why));
        return;
    }

    color_rgb = QStringList();
    color_hex = QStringList();
    color_name = QStringList();

    auto *dialog_file = new QDialog(this);
    dialog_file->setGeometry(320, 350, 230, 50);
    dialog_file->setFixedSize(230, 50);
    dialog_file->setWindowTitle(QStringLiteral("Complete"));
    auto *notice = new QLabel(QStringLiteral("File: exportColor.txt created"), dialog_file);
    notice->setObjectName(QStringLiteral("lbl1"));
    notice->move(20, 7);
    notice->resize(200, 40);
    notice->setFont(labelFont());
    dialog_file->show();
}

void Vorrel::showDialog()
{
    auto *dialog = new QDialog(this);
    dialog->setGeometry(340, 270, 200, 190);
    dialog->setFixedSize(200, 190);
    dialog->setWindowTitle(QStringLiteral("Help"));

    const QFont font = labelFont();

    auto *copyHelp = new QLabel(QStringLiteral(" Type [C] to copy \ncurrent color value"), dialog);
    copyHelp->setObjectName(QStringLiteral("lbl1"));
    copyHelp->move(30, 10);
    copyHelp->resize(150, 40);
    copyHelp->setFont(font);

    auto *saveHelp = new QLabel(QStringLiteral("  Type [S] to save \ncurrent color value \n"
                                               "    in a file which \n can be exported"),
        dialog);
    saveHelp->setObjectName(QStringLiteral("lbl2"));
    saveHelp->move(30, 64);
    saveHelp->resize(150, 80);
    saveHelp->setFont(font);

    auto *exportHelp = new QLabel(QStringLiteral("Type [E] to export file"), dialog);
    exportHelp->setObjectName(QStringLiteral("lbl3"));
    exportHelp->move(27, 130);
    // 20 pixels wider than the others: in Arial 12 its one line is just over 150 pixels.
    exportHelp->resize(170, 80);
    exportHelp->setFont(font);

    dialog->show();
}

// Said twice: on standard error for whoever started us from a terminal, and in a small
// modeless message for the user at the window.
void Vorrel::reportFailure(const QString &message)
{
    std::fprintf(stderr, "vantil: %s\n", message.toLocal8Bit().constData());
    auto *box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Vantil"), message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

QString resource_path(const QString &relative_path)
{
    return QString::fromStdString(paths::resourcePath(relative_path.toStdString()));
}
