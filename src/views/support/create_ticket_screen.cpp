/*
 * Builds the ticket form, checks it and hands it to the bloc, then leaves the page when the bloc
 * reports a ticket created. The loader and the form are two pages of one stack, chosen from the
 * bloc's state. The entries live in the widgets, in severity and in images; typed() gathers them
 * into one value, which is both the event sent and what is compared with the ticket sent before.
 * The bloc may be null, so methods that use it check first. A change of the entries must also
 * refresh the create button, whose text tells what a press would do.
 */
#include "views/support/create_ticket_screen.h"

#include "base/common/detached.h"
#include "base/common/picture_reader.h"
#include "services/common/file_picker_services.h"
#include "state/support/create_ticket_bloc.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/sizes.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"
#include "views/support/support_widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

QLabel *heading(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(theme_roles::font(18));
    return label;
}

// A read-only field that reports a click.
class TapField : public QLineEdit {
public:
    std::function<void()> onTap;
    using QLineEdit::QLineEdit;

protected:
    void mousePressEvent(QMouseEvent *event) override {
        QLineEdit::mousePressEvent(event);
        if (onTap)
            onTap();
    }
    // The sheet of support types opens from the keyboard too.
    void keyPressEvent(QKeyEvent *event) override {
        if (onTap && widgets::opensPicker(event)) {
            event->accept();
            onTap();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

CreateTicketScreen::CreateTicketScreen(FilePickerServices &picker, QWidget *parent)
    : QWidget(parent), mPicker(picker) {
    QVBoxLayout *root = support_widgets::pageColumn(this, QStringLiteral("createTicketScreen"),
                                                    QStringLiteral("Create Ticket"), nullptr);

    auto *body = new QWidget(this);
    // The order of adding counts: render selects the loader as 0 and the form as 1. The first page
    // added is current from the start, so the loader shows until render switches.
    mStack = new QStackedLayout(body);
    auto *loader = new LoaderWidget(1.0, body);
    loader->setObjectName(QStringLiteral("loader"));
    mStack->addWidget(loader);

    auto *scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *form = new QWidget(scroll);
    form->setObjectName(QStringLiteral("ticketForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(32, 16, 32, 16);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    auto *fields = new QVBoxLayout;
    fields->addWidget(heading(QStringLiteral("Support Type :"), form));
    auto *support = new TapField(form);
    supportTypeController = support;
    support->setObjectName(QStringLiteral("supportType"));
    // Text comes in through chooseSupportType alone; setText works on a read-only field and still
    // sends textChanged.
    support->setReadOnly(true);
    support->setPlaceholderText(QStringLiteral("Select"));
    support->setMinimumHeight(40);
    support->onTap = [this] { openCategories(); };
    fields->addWidget(support);
    mSupportError = support_widgets::errorLine(form);
    mSupportError->setObjectName(QStringLiteral("supportTypeError"));
    fields->addWidget(mSupportError);
    fields->addWidget(heading(QStringLiteral("Severity :"), form));
    mSeverity = new QComboBox(form);
    mSeverity->setObjectName(QStringLiteral("severity"));
    mSeverity->addItems(severities);
    mSeverity->setPlaceholderText(QStringLiteral("Low"));
    // Nothing is chosen at first and the placeholder shows. This comes before the connect below,
    // so severity keeps its initial value until the user picks an entry.
    mSeverity->setCurrentIndex(-1);
    mSeverity->setMinimumHeight(40);
    connect(mSeverity, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (!text.isEmpty())
            severity = text;
        showCreateText();
    });
    fields->addWidget(mSeverity);
    fields->addStretch(1);
    top->addLayout(fields, 1);
    mGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    top->addItem(mGap);

    auto *attachment = new QWidget(form);
    attachment->setObjectName(QStringLiteral("attachmentBox"));
    mAttachment = attachment;
    auto *attachmentStack = new QStackedLayout(attachment);
    mAddImage = new QToolButton(attachment);
    mAddImage->setObjectName(QStringLiteral("addImage"));
    mAddImage->setText(QStringLiteral("Tap to Add"));
    mAddImage->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    mAddImage->setIcon(icons::icon(icons::IconName::Upload, icons::ThemeRole::Text, QSize(32, 32), this));
    mAddImage->setIconSize(QSize(32, 32));
    mAddImage->setFont(theme_roles::font(18));
    theme_roles::setRole(mAddImage, "outlineTool");
    mAddImage->setCursor(Qt::PointingHandCursor);
    connect(mAddImage, &QToolButton::clicked, this, [this] { detached(pickImage(), "ticket image pick"); });
    attachmentStack->addWidget(mAddImage);
    mPreview = new QWidget(attachment);
    mPreview->setObjectName(QStringLiteral("imagePreview"));
    auto *previewLayout = new QVBoxLayout(mPreview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    auto *remove = new QToolButton(mPreview);
    remove->setObjectName(QStringLiteral("removeImage"));
    remove->setIcon(icons::icon(icons::IconName::Close, icons::ThemeRole::Text, QSize(18, 18), this));
    remove->setToolTip(QStringLiteral("Remove"));
    connect(remove, &QToolButton::clicked, this, [this] {
        images.clear();
        updateAttachment();
    });
    previewLayout->addWidget(remove, 0, Qt::AlignRight);
    mPreviewImage = new QLabel(mPreview);
    mPreviewImage->setAlignment(Qt::AlignCenter);
    previewLayout->addWidget(mPreviewImage, 1);
    attachmentStack->addWidget(mPreview);
    top->addWidget(attachment, 0, Qt::AlignTop);
    column->addLayout(top);

    column->addWidget(heading(QStringLiteral("Description :"), form));
    descriptionController = new QPlainTextEdit(form);
    descriptionController->setTabChangesFocus(true);
    descriptionController->setObjectName(QStringLiteral("description"));
    descriptionController->setPlaceholderText(QStringLiteral("Describe your ticket here..."));
    descriptionController->setFixedHeight(descriptionController->fontMetrics().lineSpacing() * 4 + 16);
    column->addWidget(descriptionController);
    mDescriptionError = support_widgets::errorLine(form);
    mDescriptionError->setObjectName(QStringLiteral("descriptionError"));
    column->addWidget(mDescriptionError);
    // Runs on edits only, so a fresh form shows no error until the text is emptied again or submit
    // checks it.
    connect(descriptionController, &QPlainTextEdit::textChanged, this, [this] {
        support_widgets::showError(
            mDescriptionError, descriptionController->toPlainText().isEmpty()
                                   ? std::optional<QString>(QStringLiteral("Description must be filled !"))
                                   : std::nullopt);
    });
    mFormError = support_widgets::errorLine(form);
    mFormError->setObjectName(QStringLiteral("formError"));
    // The full width, the text centred in it: a wrapped line squeezed to its guessed width was cut.
    mFormError->setAlignment(Qt::AlignCenter);
    column->addWidget(mFormError);
    mCreate = new QPushButton(QStringLiteral("Create Ticket"), form);
    mCreate->setObjectName(QStringLiteral("create"));
    mCreate->setIcon(
        icons::icon(icons::IconName::Verified, icons::ThemeRole::OnPrimary, QSize(18, 18), this));
    mCreate->setMinimumWidth(180);
    connect(mCreate, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(mCreate, 0, Qt::AlignHCenter);
    connect(descriptionController, &QPlainTextEdit::textChanged, this, &CreateTicketScreen::showCreateText);
    connect(supportTypeController, &QLineEdit::textChanged, this, &CreateTicketScreen::showCreateText);
    column->addStretch(1);
    scroll->setWidget(form);
    mStack->addWidget(scroll);
    root->addWidget(body, 1);
    // Both need the widgets made above: the first uses mGap and mAttachment, the second goes
    // through showCreateText to the text fields and the button.
    sizeAttachment();
    updateAttachment();

    support_widgets::attachWhenProvided(
        this, mBloc, &CreateTicketScreen::render, [this](CreateTicketBloc *bloc) {
            connect(bloc, &CreateTicketBloc::ticketCreated, this, [this] {
                extensions::showTopSnack(this, QStringLiteral("Ticket Created Successfully!"));
                ContextExtension::navigatorPop(this, QVariant(true));
            });
        });
}

void CreateTicketScreen::sizeAttachment() {
    // Half the window each way beside the fields, on a narrow window the full width under a fifth
    // of its height; taken again whenever the page is shown or resized, for while the page is being
    // built it is in no window.
    const QSize window = sizes::windowSize(this);
    const bool wide = window.width() > 700;
    // A window of 1000 by 800 gives a box of 500 by 400 and a gap of 100; one of 600 by 800 gives
    // 536 by 160 and no gap. The 64 is the form's left and right margins of 32, and a width of
    // exactly 700 counts as narrow.
    const QSize box =
        wide ? QSize(sizes::px(sizes::widthPercent(50, this)), sizes::px(sizes::heightPercent(50, this)))
             : QSize(std::max(1, window.width() - 64), sizes::px(sizes::heightPercent(20, this)));
    mGap->changeSize(wide ? sizes::px(sizes::widthPercent(10, this)) : 0, 0, QSizePolicy::Fixed,
                     QSizePolicy::Minimum);
    mAttachment->setFixedSize(box);
    // The spacer's changed size takes effect only once the layout is invalidated.
    if (QLayout *layout = mAttachment->parentWidget()->layout())
        layout->invalidate();
    // A preview scaled for the box as it was would be cut by a smaller one.
    if (!mPicture.isNull() && mPreviewBox != box)
        scalePreview();
}

void CreateTicketScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    sizeAttachment();
}

void CreateTicketScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    sizeAttachment();
}

void CreateTicketScreen::render() {
    if (!mBloc || mBloc->stateIs<CreateTicketBloc::CreateTicketLoading>()) {
        mStack->setCurrentIndex(0);
        return;
    }
    // Any state but loading is taken to be CreateTicketLoaded; std::get throws on another, so a
    // new state of the bloc needs its own branch above.
    const auto &loaded = std::get<CreateTicketBloc::CreateTicketLoaded>(mBloc->state());
    support_widgets::showError(mFormError, loaded.error);
    mStack->setCurrentIndex(1);
    showCreateText();
}

create_ticket::CreateTicket CreateTicketScreen::typed() const {
    return create_ticket::CreateTicket{
        images.isEmpty() ? std::nullopt : std::optional<QString>(images.first()),
        supportTypeController->text(), severity, descriptionController->toPlainText()};
}

// True only while the form still equals the ticket the bloc holds as sent. Any difference makes it
// an unsent ticket again, which changes the button's text, what submit does and whether the page
// has unsaved changes.
bool CreateTicketScreen::holdsSent() const {
    return mBloc && mBloc->sent() && *mBloc->sent() == typed();
}

void CreateTicketScreen::showCreateText() {
    if (mCreate)
        mCreate->setText(holdsSent() ? lookAgainText : QStringLiteral("Create Ticket"));
}

void CreateTicketScreen::openCategories() {
    if (!mBloc)
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("categories"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(theme_roles::font(18));
    for (const IssueCategoryModel &category : mBloc->categories()) {
        // A category's name heads its support types, in bold primary, and cannot be chosen (a
        // section of a menu is drawn by some styles as a bare line, its name unseen).
        auto *heading = new QLabel(category.category);
        heading->setTextFormat(Qt::PlainText);
        heading->setObjectName(QStringLiteral("categoryHeading"));
        heading->setFont(theme_roles::font(18, QFont::Bold));
        heading->setContentsMargins(16, 8, 16, 4);
        theme_roles::setRole(heading, "accentText");
        auto *headingAction = new QWidgetAction(menu);
        // The label has no parent when made; the action takes it over here, the menu owns the
        // action, and the menu is deleted on closing.
        headingAction->setDefaultWidget(heading);
        headingAction->setText(widgets::buttonText(category.category));
        headingAction->setEnabled(false);
        menu->addAction(headingAction);
        for (const QString &issue : category.issues) {
            QAction *action = menu->addAction(widgets::buttonText(issue));
            // The lambda holds the issue itself and not the action's text, which went through
            // buttonText, so the field gets the exact type.
            connect(action, &QAction::triggered, this, [this, issue] { chooseSupportType(issue); });
        }
    }
    // popup returns at once, so the menu must outlive this method; it opens at the field's lower
    // left corner.
    menu->popup(supportTypeController->mapToGlobal(QPoint(0, supportTypeController->height())));
}

void CreateTicketScreen::chooseSupportType(const QString &type) {
    supportTypeController->setText(type);
    support_widgets::showError(mSupportError, std::nullopt);
}

// Returns true when an event was handed to the bloc, not when a ticket exists; the outcome comes
// later through ticketCreated or the state. Both fields are checked before returning, so that an
// empty form shows both errors at once.
bool CreateTicketScreen::submit() {
    const bool typeOk = !supportTypeController->text().isEmpty();
    const bool descriptionOk = !descriptionController->toPlainText().isEmpty();
    support_widgets::showError(
        mSupportError, typeOk ? std::nullopt : std::optional<QString>(QStringLiteral("Select Support Type")));
    support_widgets::showError(mDescriptionError,
                               descriptionOk
                                   ? std::nullopt
                                   : std::optional<QString>(QStringLiteral("Description must be filled !")));
    if (!typeOk || !descriptionOk || !mBloc)
        return false;
    // What was sent and taken goes no second time: the list is read again for it.
    if (holdsSent())
        mBloc->add(CreateTicketBloc::FindTicket{});
    else
        mBloc->add(typed());
    return true;
}

bool CreateTicketScreen::hasUnsavedChanges() const {
    // What was sent and taken is the service's now.
    if (holdsSent())
        return false;
    // A chosen type or severity alone does not count, nor does a description of blanks: two spaces
    // without a picture give false.
    return !descriptionController->toPlainText().trimmed().isEmpty() || !images.isEmpty();
}

QCoro::Task<bool> CreateTicketScreen::saveUnsaved() {
    if (!mBloc)
        return unsaved_work::saved(false);
    const unsaved_work::PendingSave pending(mBloc);
    // Lives as long as the wait: the holder tells created, or back at the form with a reason.
    auto *watch = new QObject(mBloc);
    // Connected before submit runs, so an answer given during the add is not missed. It is
    // deleteLater and not delete, since watch is the context of the very connection being run; its
    // end also cuts the other connection.
    connect(mBloc, &CreateTicketBloc::ticketCreated, watch, [pending, watch] {
        pending.finish(true);
        watch->deleteLater();
    });
    // Loading, or a form without an error, is no answer yet, so the wait goes on through them.
    connect(mBloc, &BlocBase::stateChanged, watch, [pending, watch, bloc = mBloc] {
        if (bloc && bloc->stateIs<CreateTicketBloc::CreateTicketLoaded>() &&
            std::get<CreateTicketBloc::CreateTicketLoaded>(bloc->state()).error) {
            pending.finish(false);
            watch->deleteLater();
        }
    });
    if (!submit()) {
        // Nothing was sent, so no signal is awaited any more. No slot of watch is running here,
        // and it can be deleted directly.
        delete watch;
        pending.finish(false);
    }
    return pending.outcome();
}

void CreateTicketScreen::discardUnsaved() {
    // The type and severity stay, matching hasUnsavedChanges, which does not count them.
    descriptionController->clear();
    images.clear();
    updateAttachment();
}

QCoro::Task<> CreateTicketScreen::pickImage() {
    if (!images.isEmpty())
        co_return;
    // The page can be closed while the file choice is open. Its members may be used again only
    // after the check below; the coroutine itself does not keep the page alive.
    QPointer<CreateTicketScreen> self(this);
    const std::optional<FilePickResult> picked = co_await mPicker.selectFiles(false);
    if (!self)
        co_return;
    // images is tested again, because a second press during the wait can start another pick; the
    // first picture taken stays and a later one is dropped.
    if (picked && !picked->path().isEmpty() && images.isEmpty()) {
        // A picture the service's reader could not show either is refused before it is sent.
        const picture_reader::Picked picture = picture_reader::readPicked(picked->path());
        if (picture.taken()) {
            // images and mPicture are set together; updateAttachment relies on a picture being
            // there when images is not empty.
            images.append(picked->path());
            mPicture = picture.image;
        } else {
            ContextExtension::toSnack(this, picture_reader::refusalText(picture));
        }
    }
    updateAttachment();
}

void CreateTicketScreen::updateAttachment() {
    showCreateText();
    // The cast relies on the button's parent being the attachment box, whose layout is the stack
    // made in the constructor.
    auto *stack = static_cast<QStackedLayout *>(mAddImage->parentWidget()->layout());
    if (images.isEmpty()) {
        mPicture = QImage();
        mPreviewImage->clear();
        stack->setCurrentWidget(mAddImage);
        return;
    }
    scalePreview();
    stack->setCurrentWidget(mPreview);
}

// Scales from the full picture each time, so repeated resizing does not blur it. In a box of 500
// by 400 the limit is 492 by 368, and a square picture becomes 368 by 368, a smaller one being
// enlarged to it. mPreviewBox records the box used, which sizeAttachment compares to skip needless
// scaling.
void CreateTicketScreen::scalePreview() {
    mPreviewBox = mAttachment->size();
    mPreviewImage->setPixmap(QPixmap::fromImage(mPicture).scaled(
        mPreviewBox - QSize(8, 32), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
