#pragma once

#include "state/support/create_ticket_event.h"
#include "views/shell/unsaved_work.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

class CreateTicketBloc;
class FilePickerServices;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpacerItem;
class QStackedLayout;
class QToolButton;

// The new-ticket form: support type from the server's categories, severity, description and at
// most one image. It closes with true once the ticket list shows the ticket; a ticket that was not
// created keeps the form as it was and says so. One the service took that the list does not show
// yet keeps it too, and while the form holds it unchanged the button only looks again.
class CreateTicketScreen : public QWidget, public UnsavedWork {
    Q_OBJECT
public:
    explicit CreateTicketScreen(FilePickerServices &picker, QWidget *parent = nullptr);

    QString severity = QStringLiteral("Low");
    const QStringList severities{QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")};
    // The picked image's path; never more than one.
    QStringList images;

    // Puts a support type into its field, as a tap in the category list does.
    void chooseSupportType(const QString &type);
    // Validates and sends (or looks again for what was sent and taken); false when a field fails.
    bool submit();
    inline static const QString lookAgainText = QStringLiteral("Look again");
    QPushButton *createButton() const { return mCreate; }

    bool hasUnsavedChanges() const override;
    QString unsavedTitle() const override { return QStringLiteral("New Ticket"); }
    // Creates the ticket; false when a field or the server refuses it (the form stays as it was).
    [[nodiscard]] QCoro::Task<bool> saveUnsaved() override;
    void discardUnsaved() override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sizeAttachment();
    void render();
    void openCategories();
    [[nodiscard]] QCoro::Task<> pickImage();
    void updateAttachment();
    // The picked picture scaled into the box as it is now sized.
    void scalePreview();
    create_ticket::CreateTicket typed() const;
    // The form holds the ticket the service took and its list does not show yet.
    bool holdsSent() const;
    void showCreateText();

    FilePickerServices &mPicker;
    QPointer<CreateTicketBloc> mBloc;
    QStackedLayout *mStack;
    QLineEdit *supportTypeController;
    QLabel *mSupportError;
    QComboBox *mSeverity;
    QWidget *mAttachment;
    QSpacerItem *mGap;
    QToolButton *mAddImage;
    QWidget *mPreview;
    QLabel *mPreviewImage;
    // The picked picture, upright, read once when it was picked.
    QImage mPicture;
    // The box size the preview was scaled for.
    QSize mPreviewBox;
    QPlainTextEdit *descriptionController;
    QLabel *mDescriptionError;
    QLabel *mFormError;
    QPushButton *mCreate = nullptr;
};
