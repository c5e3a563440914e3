#pragma once

#include "base/notes/template_model.h"
#include "base/visits/search_patient_model.h"
#include "services/visits/visit_save_services.h"
#include "state/visits/appointment_form_bloc.h"
#include "views/visits/visit_form_parts.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <chrono>
#include <optional>

class ApiServices;
class DecoratedTextField;
class LocalDatas;
class NetworkConnectionChecker;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

// The add-patient screen: attaches a finished recording or a picked audio file to a patient and
// sends it through AddAppointmentBloc. After Save it returns to "/home" with "Audio will be
// uploaded soon!" once an upload runs or the file stands in the queue; when neither came about it
// stays with a message, the form as it was.
//
// The state holder is the nearest AddAppointmentBloc of the parent chain, asked for when the
// screen is first shown (the route provides one lazily); without one the screen makes its own.
class AddPatientForm : public QWidget {
    Q_OBJECT
public:
    // The wait between Save and the return to "/home".
    static constexpr std::chrono::milliseconds saveWait{3000};

    // isDictate: true for a dictation, false for a conversation, none for a picked file. Searches
    // patients through `api` (and gives it to the holder it makes), reads the session's lists from
    // `local` and hears the network from `network`.
    AddPatientForm(ApiServices &api, LocalDatas &local, NetworkConnectionChecker &network,
                   std::optional<bool> isDictate, QString path, QString fileLength,
                   QWidget *parent = nullptr);
    ~AddPatientForm() override;

    const std::optional<bool> isDictate;
    const QString path;
    const QString fileLength;

    AddAppointmentBloc *bloc();

    // The form's values (tests and the save read them).
    DecoratedTextField *nameField() const { return mName; }
    DecoratedTextField *ageField() const { return mAge; }
    DecoratedTextField *reasonField() const { return mTemplates.reason; }
    DecoratedTextField *dateField() const { return mDateField; }
    DecoratedTextField *timeField() const { return mTimeField; }
    // The choices, as the state holder has them.
    QString patientType() const { return form().patientType; }
    int genderIndex() const { return form().gender; }
    std::optional<int> generalTemplateIndex() const { return form().generalTemplate; }
    std::optional<QString> customTemplateName() const { return form().customTemplate; }
    int visitKindChoice() const { return mKindChoice; }
    QDateTime appointmentDate() const { return form().date.value_or(mOpened); }
    QTime appointmentTimeOfDay() const { return form().time.value_or(mOpened.time()); }
    void setAppointmentDate(const QDateTime &date);
    void setAppointmentTime(QTime time);
    void setVisitKindChoice(int choice);
    // As a press on the chip at the position.
    void pressGeneralTemplate(int index);
    // As a pick in the custom template list: the general template stays as it is.
    void pickCustomTemplate(const QString &name);
    bool customTemplateListShown() const;
    QString customTemplateShown() const;
    // Whether the back arrow may leave the screen (a picked file only).
    bool canLeave() const { return !isDictate.has_value(); }

    // The record Save would send now, with the template choice for the online flag given.
    AddPatient formRecord() const;
    // As the pick of a search row.
    void pickSearchRow(const SearchPatientModel &row);
    // The search card: the snack bar while the network is known to be down, else the search view.
    void openSearch();
    // The text of the search card.
    QString searchText() const;

    void save();

    // The display name of a search row: "patientname", else "patient_fname" followed at once by
    // "patient_lname".
    static QString displayName(const SearchPatientModel &row);
    // 1 ("Female") when the row's gender, in lower case, contains "fe" or "1"; else 0.
    static int genderIndexOf(const SearchPatientModel &row);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    // The holder's state; a new holder's before the form is bound to one.
    const AddAppointmentBloc::UpdateState &form() const { return AddAppointmentBloc::stateOf(mBloc); }
    // Shows the holder's state in every control.
    void render();
    void refreshTemplates();

    ApiServices &mApi;
    LocalDatas &mLocal;
    QPointer<AddAppointmentBloc> mBloc;
    bool mConnected = false;

    QStringList mPatientTypes;
    const QStringList mGenders{QStringLiteral("Male"), QStringLiteral("Female")};
    QList<TemplateModel> mGeneralTemplates;
    // When the form opened: the first name, date and time.
    const QDateTime mOpened;
    // The holder's fills of the name and age fields that the form has written.
    quint64 mFillsShown = 0;
    int mKindChoice = 0;
    // The network as the checker last reported it; none before its first report.
    std::optional<bool> mNetwork;

    QToolButton *mBack = nullptr;
    QPushButton *mSearchCard = nullptr;
    // What the search card shows, as it stands (the button itself doubles its "&").
    QString mSearchShown = QStringLiteral("Search Patient by Name / MRN");
    DecoratedTextField *mName = nullptr;
    DecoratedTextField *mAge = nullptr;
    DecoratedTextField *mDateField = nullptr;
    DecoratedTextField *mTimeField = nullptr;
    QRadioButton *mMale = nullptr;
    QRadioButton *mFemale = nullptr;
    QComboBox *mTypeBox = nullptr;
    // The reason, the template chips and the own-template row.
    visit_form::TemplateSection mTemplates;
    // The visit kind of a picked file.
    visit_form::VisitKindToggles mKindToggles;

    visit_form::SaveWait mSave{this, saveWait};
};

// The patient search over the form: a text field and the server's suggestions for it.
class PatientSearchView : public QWidget {
    Q_OBJECT
public:
    // Searches through `api`; what the server says of a search goes on the screen `local` names
    // for messages.
    PatientSearchView(ApiServices &api, const LocalDatas &local, QWidget *parent = nullptr);

    QListWidget *suggestions() const { return mList; }
    QList<SearchPatientModel> rows() const { return mRows; }
    // Asks the server for the trimmed text; only the newest request's answer is shown.
    void search(const QString &text);
    // Closes the view with the row's display name and reports the row.
    void pick(int index);

Q_SIGNALS:
    void picked(const SearchPatientModel &row);

private:
    [[nodiscard]] static QCoro::Task<> fetch(ApiServices *api, const LocalDatas *local,
                                             QPointer<PatientSearchView> self, QString text, quint64 ticket);
    void showRows(const QList<SearchPatientModel> &rows);

    ApiServices &mApi;
    const LocalDatas &mLocal;
    QListWidget *mList;
    QList<SearchPatientModel> mRows;
    quint64 mTicket = 0;
};
