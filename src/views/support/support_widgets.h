#pragma once

#include <QString>

#include <optional>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

// Pieces the support pages share: their bar with the back arrow, and the text rule of the
// reply and feedback forms.
namespace support_widgets {

// A bar with the back arrow (closing the page) and the title; actions go into the returned
// layout after the title.
QWidget *pageBar(QWidget *page, const QString &title, QHBoxLayout **actions = nullptr);

// A round tool button with a plus in the text colour.
QToolButton *addButton(QWidget *parent);

// Empty: "The field cannot be empty."; one or two characters: "Input must be at least 3
// characters long"; otherwise none. Spaces count.
std::optional<QString> atLeastThree(const QString &text);

// Gives the page (or a dialog's content) the interface font's family, at the size it had: its
// labels take their sizes from it, and would otherwise stand in the toolkit's default face.
void useInterfaceFont(QWidget *page);

// A label in the error colour, hidden until it has a text.
QLabel *errorLine(QWidget *parent);
void showError(QLabel *line, const std::optional<QString> &text);

} // namespace support_widgets
