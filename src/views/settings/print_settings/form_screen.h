#pragma once

#include "base/common/shown_back.h"
#include "base/settings/pdf_preference.h"
#include "views/shell/unsaved_work.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

class ApiServices;
class DecoratedTextField;
class DioServices;
class FilePickerServices;
class LocalDatas;
class PdfGenBloc;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

// The print-settings form: names with their sizes and faces, the two alignments, the two logos and
// the footer text, loaded from the server when the form opens and sent back with "SAVE".
class FormScreen : public QWidget, public UnsavedWork {
    Q_OBJECT
public:
    FormScreen(PdfGenBloc *preview, ApiServices &api, const LocalDatas &local, DioServices &dio,
               QWidget *parent = nullptr);
    ~FormScreen() override;

    static constexpr qint64 maxLogoBytes = 5LL * 1024 * 1024;
    inline static const QString saveFailedText =
        QStringLiteral("Print settings were not saved. Please try again.");
    inline static const QString notShownText = QStringLiteral(
        "Sent. The print settings read back do not show your changes yet; they are kept here, and "
        "SAVE looks again.");
    static QStringList alignmentNames();

    // Loads the stored settings into the form and asks for a preview.
    [[nodiscard]] QCoro::Task<> updateFecthedData();
    // Builds the settings record and uploads it with the logos.
    [[nodiscard]] QCoro::Task<> doSave();
    // True when the picked file is at most 5 MiB; otherwise says so.
    bool fileSize(const QString &path);

    // Parts for tests and screenshots.
    DecoratedTextField *companyName() const { return mCompany; }
    DecoratedTextField *practiceName() const { return mPractice; }
    DecoratedTextField *footerContent() const { return mFooter; }
    // Company, practice, footer.
    const std::array<DecoratedTextField *, 3> &sizeFields() const { return mSizes; }
    const std::array<QComboBox *, 3> &styleBoxes() const { return mStyles; }
    const std::array<QCheckBox *, 3> &headerChoices() const { return mHeaderChoices; }
    const std::array<QCheckBox *, 3> &footerChoices() const { return mFooterChoices; }
    QPushButton *saveButton() const { return mSave; }
    QString headerLogoPath() const { return mHeaderLogo; }
    QString footerLogoPath() const { return mFooterLogo; }
    QWidget *headerLogoInput() const { return mHeaderInput; }
    QWidget *footerLogoInput() const { return mFooterInput; }
    // Picks a logo through the file dialog, as a tap on the upload tile does.
    [[nodiscard]] QCoro::Task<> pickLogo(bool header);
    void clearLogo(bool header);
    bool loading() const { return mLoading; }

    // A change since the settings were loaded or saved; what the service took is none.
    bool hasUnsavedChanges() const override { return !mLoading && snapshot() != mLoaded && !holdsSent(); }
    // The form holds, unchanged, the settings the service took and does not read back yet: SAVE
    // reads them back and sends nothing.
    bool holdsSent() const;
    QString unsavedTitle() const override { return QStringLiteral("Print Settings"); }
    // SAVE; false when a field or the server refuses it (the form keeps it all), true once the
    // service took it.
    [[nodiscard]] QCoro::Task<bool> saveUnsaved() override;
    // Loads the stored settings again.
    void discardUnsaved() override;

Q_SIGNALS:
    void loaded();
    void saved(bool ok);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The logo inputs are 18 % of the window's width wide and 15 % of it high.
    void sizeLogoInputs();
    [[nodiscard]] static QCoro::Task<> load(QPointer<FormScreen> self);
    [[nodiscard]] static QCoro::Task<> save(QPointer<FormScreen> self);
    [[nodiscard]] static QCoro::Task<> pick(QPointer<FormScreen> self, bool header);
    QWidget *formField(int which);
    QWidget *dropDownField(int which);
    QWidget *imageInputWidget(bool header);
    QWidget *alignmentRow(std::array<QCheckBox *, 3> &boxes, int *choice, std::optional<QString> *text);
    void refreshLogos();
    void setStyle(int which, const QString &style);
    void setChoice(std::array<QCheckBox *, 3> &boxes, int *choice, std::optional<QString> *text, int index,
                   bool fromUser);
    void askPreview();
    QStringList snapshot() const;
    // Whether the settings read back show the typed snapshot (its names, sizes, faces and
    // alignments, and a logo where one was sent).
    shown_back::Outcome judgeReadBack(const QStringList &typed) const;
    // Puts the typed snapshot back into the form, over the settings read back.
    void restore(const QStringList &typed, const std::optional<QString> &headerAlignment,
                 const std::optional<QString> &footerAlignment);

    ApiServices &mApi;
    const LocalDatas &mLocal;
    DioServices &mDio;
    PdfGenBloc *mPreview;
    FilePickerServices *mPicker;
    QString mHeaderLogo;
    QString mFooterLogo;
    int mHeaderChoice = 0;
    std::optional<QString> mHeaderAlignment;
    int mFooterChoice = 0;
    std::optional<QString> mFooterAlignment;
    std::array<std::optional<double>, 3> mFontSizes;
    std::array<QString, 3> mFontStyles;
    QString mCompanyText;
    QString mPracticeText;
    QString mFooterText;
    bool mLoading = false;
    bool mSending = false;
    // The last load read the stored settings into the form.
    bool mReadBack = false;
    QStringList mLoaded;
    // What the service took and did not read back yet.
    std::optional<QStringList> mSent;

    DecoratedTextField *mCompany = nullptr;
    DecoratedTextField *mPractice = nullptr;
    DecoratedTextField *mFooter = nullptr;
    std::array<DecoratedTextField *, 3> mSizes{};
    std::array<QComboBox *, 3> mStyles{};
    std::array<QCheckBox *, 3> mHeaderChoices{};
    std::array<QCheckBox *, 3> mFooterChoices{};
    QWidget *mHeaderInput = nullptr;
    QWidget *mFooterInput = nullptr;
    QPushButton *mSave = nullptr;
};
