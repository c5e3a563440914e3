#pragma once

#include "base/notes/template_model.h"
#include "base/visits/appointment_details.h"
#include "base/visits/record_types.h"
#include "services/common/debouncer.h"
#include "services/visits/visit_save_services.h"
#include "views/visits/visit_form_parts.h"

#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <optional>

class DecoratedTextField;
class LocalDatas;
class PcAppointmentBloc;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The right half of a running visit. For a visit selected in the list whose patient is known it
// shows that patient read-only; otherwise a form for the patient and the appointment, once the
// recording has been handed over. Save hands the visit to PcAppointmentBloc; the panel returns
// to "/home" with "Audio will be uploaded soon!" only once an upload runs or the recording
// stands in the queue, and keeps the form with a message when neither came about.
//
// The state holder is the nearest PcAppointmentBloc of the parent chain (the running-visit panel
// provides one per visit); without one the panel makes its own.
class PcPatientScreen : public QWidget {
    Q_OBJECT
public:
    // The wait between Save and the return to "/home".
    static constexpr std::chrono::milliseconds saveWait{1000};

    // width: half the start-visit panel. isDictate: true for a dictation, false for a
    // conversation, none for a picked file. Reads the session's lists from `local`.
    PcPatientScreen(LocalDatas &local, double width, std::optional<bool> isDictate,
                    std::optional<AppointmentDetails> details, std::optional<PausedData> pausedData,
                    QWidget *parent = nullptr);
    ~PcPatientScreen() override;

    const double panelWidth;
    const std::optional<bool> isDictate;
    const std::optional<AppointmentDetails> details;
    const std::optional<PausedData> pausedData;

    PcAppointmentBloc *bloc() const { return mBloc; }
    // The loader's line while the save copies the recording: "... 37 %".
    static QString copyProgressText(qint64 copied, qint64 total);
    // True when the panel shows the selected patient instead of the form.
    bool showsKnownPatient() const { return mKnown; }

    // The form's values (tests and the save read them).
    DecoratedTextField *nameField() const { return mName; }
    DecoratedTextField *ageField() const { return mAge; }
    DecoratedTextField *reasonField() const { return mTemplates.reason; }
    DecoratedTextField *dateField() const { return mDateField; }
    DecoratedTextField *timeField() const { return mTimeField; }
    QDate appointmentDate() const { return mDate; }
    QTime appointmentTimeOfDay() const { return mTime; }
    void setAppointmentDate(QDate date);
    void setAppointmentTime(QTime time);
    int genderChoice() const { return mGender; }
    void setGenderChoice(int index);
    QString patientType() const { return mPatientType; }
    void setPatientType(const QString &type);
    // 0 "Conversation", 1 "Dictate" (a picked file only).
    int recordKind() const { return mRecordKind; }
    void setRecordKind(int kind);
    std::optional<int> generalTemplateIndex() const { return mGeneralIndex; }
    std::optional<QString> customTemplate() const { return mCustomTemplate; }
    // As a press on the chip at the position.
    void pressGeneralTemplate(int index);
    // As a choice in the custom template list.
    void chooseCustomTemplate(const QString &name);
    // The name the custom template list shows (the chosen one, else the profile's default).
    QString customTemplateShown() const;

    // The form record Save would send now, with the template choice for the online flag given.
    AddPatient formRecord() const;

    // Save of the form (validation first) or of the known-patient panel.
    void save();
    // Cancel: asks before closing the visit.
    void cancel();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildKnownPatient();
    void buildForm();
    void rebuild();
    void refreshTemplates();
    void coverTapped();
    // Once the recording is handed over, the keyboard goes to the form: its name, or the known
    // patient's Save.
    void takeFocus();

    QPointer<PcAppointmentBloc> mBloc;
    bool mFocusTaken = false;
    QPushButton *mSaveButton = nullptr;
    bool mKnown = false;
    LocalDatas &mLocal;

    // The form's values.
    QDate mDate;
    QTime mTime;
    int mGender = 0;
    QString mPatientType = QStringLiteral("New Patient");
    int mRecordKind = 0;
    std::optional<int> mGeneralIndex = 2;
    std::optional<QString> mCustomTemplate;
    QStringList mPatientTypes;
    QList<TemplateModel> mGeneralTemplates;
    Debouncer mDebouncer{std::chrono::milliseconds(500)};

    QWidget *mBody = nullptr;
    // The form's Cancel and Save, under its scrolling fields: in sight whatever the window's height.
    QWidget *mFooter = nullptr;
    QWidget *mCover = nullptr;
    DecoratedTextField *mName = nullptr;
    DecoratedTextField *mAge = nullptr;
    DecoratedTextField *mDateField = nullptr;
    DecoratedTextField *mTimeField = nullptr;
    QComboBox *mTypeBox = nullptr;
    // The reason, the template chips and the own-template row.
    visit_form::TemplateSection mTemplates;
    QComboBox *mGenderBox = nullptr;
    // The visit kind of a picked file.
    visit_form::VisitKindToggles mKindToggles;
    QRadioButton *mConversationRadio = nullptr;
    QRadioButton *mDictateRadio = nullptr;

    // One save at a time: the wait, and the outcome once the service settled it.
    visit_form::SaveWait mSave{this, saveWait};
};
