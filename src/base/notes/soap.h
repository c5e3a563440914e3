#pragma once

#include "base/common/json_reader.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The clinical note of one visit's audio. Section texts hold HTML as the server sends it, except
// the medical coding, which is kept as plain text.
class Soap {
public:
    // One entry of the print list.
    struct NameContent {
        QString name;
        QString content;
        bool operator==(const NameContent &) const = default;
    };

    QString id = QStringLiteral("null");
    QString provider_id = QStringLiteral("null");
    std::optional<QDateTime> date;
    std::optional<QString> displayVisitDt;
    QString appointment_id = QStringLiteral("null");
    QString patient_id = QStringLiteral("null");
    std::optional<QString> patient_name;
    std::optional<QString> audioFilePath;
    std::optional<QString> file_name;
    std::optional<QString> assembly_ai_content;
    std::optional<QString> visit_cc;
    std::optional<QString> patient_instruction;
    std::optional<QString> subjective_note;
    std::optional<QString> objective_note;
    std::optional<QString> assessment_note;
    std::optional<QString> plan_note;
    std::optional<QString> ros_note;
    std::optional<QString> medcode_note;
    std::optional<QString> visitsummary_note;
    std::optional<QDateTime> postdate;
    std::optional<QDateTime> updatedate;

    static Soap fromJson(const Json &row);
    Json toJson() const;

    // The note's sections in their fixed order: title (also the name the section operations
    // take) and field.
    struct SectionEntry {
        const char *title;
        std::optional<QString> Soap::*field;
    };
    static const QList<SectionEntry> &sections();

    // Titles of the sections that hold text, in the fixed order. A dictation has no patient
    // instruction to offer.
    QStringList getTitleList(const QString &visitKind) const;
    // One name/content entry per chosen section, in the fixed order whatever the order chosen.
    QList<NameContent> getAsList(const QStringList &chosenTitles) const;
    // The chosen sections as one text, each as its title, ": ", two line feeds, the text and two
    // line feeds.
    QString toCopySelectedSoap(const QStringList &chosenTitles) const;

    // The chosen sections for the clipboard, in the fixed order: the plain form laid out as
    // toCopySelectedSoap with each section as a reader would type it (no markup), and the HTML form
    // with each title in bold above the section's sanitised HTML.
    struct CopyForms {
        QString html;
        QString plain;
    };
    CopyForms toCopyForms(const QStringList &chosenTitles) const;
};
