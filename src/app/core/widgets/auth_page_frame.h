#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QProgressBar;
class QWidget;

// The frame shared by the sign-in screens: the themed background, a transparent top bar and
// the form in a centred scrolling column.
void buildAuthPageFrame(QWidget *page, QWidget *appBar, QWidget *form, int maxWidth = 460);
// An empty top bar with a horizontal layout; callers add their buttons.
QWidget *appBar();
// The small hidden error line under a form field.
QLabel *formErrorLabel();
// Shows `message` under the field and marks the field; an empty message clears both.
void setFieldError(QLineEdit *field, QLabel *label, const QString &message);
// A thin indeterminate bar shown while an operation runs.
QProgressBar *smallProgress();
