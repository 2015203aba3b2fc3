// Text styles of the diagnostics, help and onboarding windows, and their
// prominent button, over the palette and fonts of app/shell/brand.h. Main
// thread only.
#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace ferrow::app {

// A label that shows `text` as it is: never read as markup.
QLabel* plainLabel(const QString& text, QWidget* parent);

// Draws `label` in the secondary text colour, or in Brand.accent, of
// `owner`'s palette, now and after every change of it. `owner` is an
// ancestor of the label.
void showAsSecondary(QLabel& label, QWidget& owner);
void showInAccent(QLabel& label, QWidget& owner);

// A window's main action: its default button, larger than a plain one, in
// bold on Brand.accent, following `owner`'s appearance. `owner` is an
// ancestor of the button.
void showAsProminent(QPushButton& button, QWidget& owner);

QFont headlineFont(const QFont& base);  // bold, at the base size
QFont title2Font(const QFont& base);    // bold, 17
// Fixed-pitch, for paths and the modifiers one types.
QFont monospaceFont(int pixel_size);

}  // namespace ferrow::app
