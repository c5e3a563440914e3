#pragma once

#include "views/onboarding/walk_page.h"

#include <QList>

#include <optional>

class DecoratedTextField;
class QLineEdit;
class QPushButton;
class WalkChoice;

// Step six of the walk-through: the EHR system, its access link and the practice's IT contact,
// beside fixed sample details of a scribe. Nothing entered here leaves the page.
class PcEhrInformationScreen : public WalkPage {
    Q_OBJECT
public:
    explicit PcEhrInformationScreen(QWidget *parent = nullptr);

    std::optional<QString> selectedEhr() const { return mSelectedEhr; }
    // The fields by label: "EHR access link", "IT person's Full Name", "Phone Number",
    // "Email Address", "Extension".
    DecoratedTextField *field(const QString &label) const;
    QList<DecoratedTextField *> fields() const { return mFields; }
    WalkChoice *ehrChoice() const { return mEhr; }
    QList<QLineEdit *> sampleFields() const { return mSamples; }
    QPushButton *copyButton() const { return mCopy; }
    QPushButton *shareButton() const { return mShare; }
    QPushButton *completeButton() const { return mComplete; }
    QWidget *card() const { return mCard; }

    bool validateAll();

private:
    QWidget *scribeDetails();

    std::optional<QString> mSelectedEhr;
    WalkChoice *mEhr = nullptr;
    QList<DecoratedTextField *> mFields;
    QList<QLineEdit *> mSamples;
    QPushButton *mCopy = nullptr;
    QPushButton *mShare = nullptr;
    QPushButton *mComplete = nullptr;
    QWidget *mCard = nullptr;
};
