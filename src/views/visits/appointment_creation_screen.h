#pragma once

#include "base/account/user_info.h"
#include "base/notes/template_model.h"
#include "base/visits/search_patient_model.h"
#include "state/visits/appointment_form_bloc.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class ApiServices;
class CustomToolTipBubble;
class DecoratedTextField;
class GradientButton;
class LocalDatas;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace appointment_creation_screen {
// The description a template tile's bubble shows, by template name; other names have none.
const QList<QPair<QString, QString>> &tempInfos();
// The description of one template name; the empty text for a name without one.
QString tempInfo(const QString &templateName);
} // namespace appointment_creation_screen

// One tile of the general templates: the name and an info button whose bubble describes it.
class TemplateTile : public QWidget {
    Q_OBJECT
public:
    // The fill of the selected tile.
    static inline const QColor selectedColor = QColor(0xF8, 0x86, 0x97);

    TemplateTile(const TemplateModel &model, QWidget *parent = nullptr);

    const TemplateModel model;

    bool isSelected() const { return mSelected; }
    // The fill changes over 500 ms.
    void setSelected(bool selected);
    QColor fill() const { return mFill; }
    QToolButton *infoButton() const { return mInfo; }
    QLabel *nameLabel() const { return mName; }

Q_SIGNALS:
    void tapped();
    // The pointer rested on the info button for 1 s, or the button was pressed.
    void infoRequested();
    void infoLeft();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();

    QLabel *mName;
    QToolButton *mInfo;
    QTimer *mHover;
    bool mSelected = false;
    QColor mFill;
    QVariantAnimation *mAnimation;
};

// The form that books a visit on the server for a patient, without a recording (a direct visit).
// The home screen shows it beside the visit list with that width; the route "/create_appointment"
// shows it without one (widths are then of the window). Its state holder is the nearest
// CreateAppointmentBloc of the parent chain; without one the form makes its own. The holder keeps
// the form's choices; the widgets show them and send the provider's changes to it.
class AppointmentCreationScreen : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // Searches patients through `api` (and gives it and `local` to the holder it makes); copies the
    // session's lists from `local` and shows what the server says of a search on the screen it
    // names for messages.
    AppointmentCreationScreen(ApiServices &api, const LocalDatas &local,
                              std::optional<double> width = std::nullopt, QWidget *parent = nullptr);
    ~AppointmentCreationScreen() override;

    // The width given by the home screen, in logical pixels; none under the route.
    const std::optional<double> panelWidth;

    // ---- the form's rules
    // "Patient " and the month, day, hour (0-23) and minute run together: 3 January 09:07 gives
    // "Patient 1397".
    static QString defaultPatientName(const QDateTime &now);
    // The time as the server takes it: hour and minute without padding, 09:05 as "9:5".
    static QString appointmentTimeText(const QTime &time);
    // The time as the field shows it, in the platform's time-of-day format (12- or 24-hour).
    static QString timeOfDayText(const QTime &time);
    static QString timeOfDayFormat();
    // 1 (Female) when the row's gender, in lower case, holds "fe" or "1"; else 0 (Male).
    static int genderIndexOf(const std::optional<QString> &gender);
    // "Male", "Female", and "Unspecified" for any other index.
    static QString genderText(int index);
    // "patientname", or first and last names run together when it is absent.
    static QString displayNameOf(const SearchPatientModel &row);
    static std::optional<QString> validateAge(const QString &value);
    static std::optional<QString> validateReason(const QString &value);

    // Where "now" comes from for new forms; an empty function restores the system clock.
    static void setClock(Clock clock);

    // The state holder (found or made on first use).
    CreateAppointmentBloc *bloc();

    // ---- the form's values, as the state holder has them
    QString patientType() const { return form().patientType; }
    int genderIndex() const { return form().gender; }
    std::optional<QString> customTemplateName() const { return form().customTemplate; }
    // The selected tile; an index outside the list reads as none.
    std::optional<int> selectedTemplateIndex() const;
    QDateTime appointmentDate() const { return form().date.value_or(mOpened); }
    QTime appointmentTime() const { return form().time.value_or(mOpened.time()); }
    QStringList patientTypes() const { return mPatientTypes; }
    QList<TemplateModel> generalTemplates() const { return mGeneralTemplates; }
    QList<SearchPatientModel> suggestions() const { return mSuggestions; }
    bool suggestionsShown() const;

    // ---- the controls
    DecoratedTextField *nameField() const { return mName; }
    DecoratedTextField *ageField() const { return mAge; }
    DecoratedTextField *reasonField() const { return mReason; }
    DecoratedTextField *dateField() const { return mDate; }
    DecoratedTextField *timeField() const { return mTime; }
    QComboBox *genderBox() const { return mGenderBox; }
    QComboBox *visitTypeBox() const { return mVisitTypeBox; }
    // Null while the provider has no templates of their own.
    QComboBox *customTemplateBox() const { return mCustomBox; }
    QListWidget *suggestionList() const { return mSuggestionList; }
    QList<TemplateTile *> templateTiles() const { return mTiles; }
    // The bubble of the last info asked for (hidden when none shows).
    CustomToolTipBubble *templateInfoBubble() const { return mBubble; }
    QString templateInfoText() const;
    QPushButton *cancelButton() const { return mCancel; }
    GradientButton *saveButton() const { return mSave; }
    QToolButton *backButton() const { return mBack; }

    // ---- what the controls do
    // Validates, shows the loader and hands the visit to the state holder.
    void save();
    // The go-back question; "Yes, go back" returns the home screen to the start-visit panel.
    void cancel();
    void pickSuggestion(int row);
    void tapTemplateTile(int index);
    void pickCustomTemplate(int index);
    void chooseGender(int index);
    void chooseVisitType(const QString &type);
    void showTemplateInfo(int index);
    void hideTemplateInfo();
    // The pickers, as a tap on the fields opens them.
    [[nodiscard]] QCoro::Task<> chooseDate();
    [[nodiscard]] QCoro::Task<> chooseTime();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    double share(double percentOfPanel, double percentOfWindow) const;
    // A fixed width, a share of the panel (or of the window without one), kept up to date.
    void sized(QWidget *widget, double percentOfPanel, double percentOfWindow);
    void applyWidths();
    QWidget *labelledBox(const QString &label, QWidget *control);
    // The builders of the form, top to bottom.
    void buildHeader(QVBoxLayout *column);
    QLabel *rowLabel(const QString &text, QWidget *form);
    void buildPatientRow(QVBoxLayout *rows, QWidget *form);
    // A read-only field whose press opens its picker.
    DecoratedTextField *pickerField(const QString &label, const QString &name, QWidget *form,
                                    std::function<std::optional<QString>(const QString &)> validator = {});
    void buildAppointmentRows(QVBoxLayout *rows, QWidget *form);
    void buildTemplateRows(QVBoxLayout *rows, QWidget *form);
    QWidget *buildTemplateRow();
    QWidget *buildCustomRow();
    void buildButtons(QVBoxLayout *rows, QWidget *form);
    void buildSuggestionList();
    void buildInfoBubble();
    // The holder's state; a new holder's before the form is bound to one.
    const CreateAppointmentBloc::UpdateState &form() const { return CreateAppointmentBloc::stateOf(mBloc); }
    // Shows the holder's state in every control.
    void render();
    void nameEdited(const QString &text);
    [[nodiscard]] static QCoro::Task<> runSearch(ApiServices *api, const LocalDatas *local,
                                                 QPointer<AppointmentCreationScreen> self, QString text,
                                                 quint64 generation);
    void setSuggestions(QList<SearchPatientModel> rows);
    void updateSuggestions();
    void placeSuggestions();
    // Back to the start-visit panel with no visit selected.
    void closeToStartVisit();

    struct SizedWidget {
        QPointer<QWidget> widget;
        double percentOfPanel = 0;
        double percentOfWindow = 0;
    };
    std::vector<SizedWidget> mWidths;

    ApiServices &mApi;
    const LocalDatas &mLocal;
    // Copies of the session's lists as they were when the form was made.
    QStringList mPatientTypes;
    QList<TemplateModel> mGeneralTemplates;
    QList<TemplateModel> mOwnTemplates;
    std::optional<UserInfo> mProfile;

    // When the form opened: the first name, date and time.
    const QDateTime mOpened;

    QPointer<CreateAppointmentBloc> mBloc;
    // The holder's fills of the name and age fields that the form has written.
    quint64 mFillsShown = 0;
    QList<SearchPatientModel> mSuggestions;
    quint64 mSearchGeneration = 0;
    bool mSuggestionsDismissed = false;

    QToolButton *mBack = nullptr;
    QScrollArea *mScroll = nullptr;
    DecoratedTextField *mName = nullptr;
    DecoratedTextField *mAge = nullptr;
    DecoratedTextField *mReason = nullptr;
    DecoratedTextField *mDate = nullptr;
    DecoratedTextField *mTime = nullptr;
    QComboBox *mGenderBox = nullptr;
    QComboBox *mVisitTypeBox = nullptr;
    QComboBox *mCustomBox = nullptr;
    QList<TemplateTile *> mTiles;
    QListWidget *mSuggestionList = nullptr;
    CustomToolTipBubble *mBubble = nullptr;
    QLabel *mBubbleText = nullptr;
    QPushButton *mCancel = nullptr;
    GradientButton *mSave = nullptr;
};
