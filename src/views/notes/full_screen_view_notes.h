#pragma once

#include "base/notes/soap.h"

#include <QWidget>

class QLabel;
class QToolButton;
class RichTextEditor;
class QVBoxLayout;

// One visit's whole note at full window size, to read and copy: each section as the note pane shows
// it, lists, numbers and bold kept. It shows the note it was given
// and changes nothing; the app bar's back arrow (or Esc) returns to the note view.
class FullScreenViewNotes : public QWidget {
    Q_OBJECT
public:
    explicit FullScreenViewNotes(Soap soap, QWidget *parent = nullptr);

    const Soap soap;

    // A section's HTML as plain text: every form of <br> and the ends of paragraphs, list items and
    // divisions become line breaks, the other tags go, entities are decoded once, and the result is
    // trimmed.
    static QString sectionText(const QString &html);
    // The titles of the cards in page order, with the note's key for each.
    static QList<std::pair<QString, std::optional<QString> Soap::*>> sectionTable();

    // For the tests' eyes.
    QToolButton *backButton() const { return mBack; }
    // The cards' titles and texts, in page order.
    QStringList cardTitles() const;
    RichTextEditor *cardText(const QString &title) const;
    QStringList patientLines() const;

private:
    QWidget *buildPatientInfo();
    QWidget *buildEditableSection(const QString &title, const std::optional<QString> &text);

    QToolButton *mBack = nullptr;
    QWidget *mPatient = nullptr;
    QList<std::pair<QString, RichTextEditor *>> mCards;
};
