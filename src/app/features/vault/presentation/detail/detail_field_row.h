#pragma once

#include "core/theme/color_scheme.h"

#include <QFont>
#include <QString>

#include <functional>

class AppLocalizations;
class QWidget;

// Fixed masks, whatever the secret's length.
inline const QString kFieldMask(12, QChar(0x2022));
inline const QString kHiddenFieldMask(8, QChar(0x2022));
inline const QString kPrivateKeyMask(32, QChar(0x2022));

// One labelled value of an item with optional reveal and copy buttons. The row is named
// "field_<key>"; its value label "value", its buttons "reveal" and "copy".
struct FieldRowContent
{
    QString key;
    QString label;
    QString value;
    bool obscured = false;
    std::function<void()> reveal; // none: no reveal button
    std::function<void()> copy;   // none: no copy button
    QString mask;                 // what stands for an obscured value; empty: the fixed mask
};

QWidget *makeFieldRow(const FieldRowContent &content, const ColorScheme &scheme, const AppLocalizations &l,
                      QWidget *parent);
// Upper-case small label in the variant colour.
QWidget *makeSectionTitle(const QString &text, const ColorScheme &scheme, QWidget *parent);
// A small icon button whose tooltip is also its accessible name.
class QToolButton;
QToolButton *makeIconButton(const QString &objectName, const QString &icon, const QColor &color, const QString &tooltip,
                            QWidget *parent, int size = 18);
// The same look for a button made elsewhere (one that toggles).
void styleIconButton(QToolButton *button, const QString &objectName, const QString &icon, const QColor &color,
                     const QString &tooltip, int size);
QFont monospaceFont(int pixelSize = 0);
// Plain text of the given size and colour role (none: the default colour) on the label; gives the label.
class QLabel;
QLabel *styleSmallText(QLabel *label, const char *colorRole = nullptr, int pixelSize = 12);
