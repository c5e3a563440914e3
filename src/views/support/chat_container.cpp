/*
 * Shows the support chat as a floating panel of fixed size. State changes of the bloc run
 * render(), which replaces the whole content widget, while message batches go straight to the
 * model and connection changes to updateConnection(). The model and the delegate belong to the
 * panel, so the messages outlive a rebuild. The pointers into the content, such as mInput and
 * mList, are null outside the loaded view and must be tested before use. Closing goes through
 * unsaved_work::settle(), for which typed text is unsaved work, and ends in an event to
 * ChatOpenBloc.
 */
#include "views/support/chat_container.h"
#include "base/common/bidi_text.h"

#include "base/common/detached.h"
#include "services/server/origins.h"
#include "state/support/chat_data_bloc.h"
#include "state/support/chat_open_bloc.h"
#include "views/common/app_colors.h"
#include "views/common/app_designs.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/network_image.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/shell/navigator.h"
#include "views/support/chat_message_model.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int boxWidth = 350;
constexpr int boxHeight = 450;
// Room on each side of the box for its shadow: the panel is 350 + 2 * 20 = 390 wide and 450 + 2 *
// 20 = 490 high.
constexpr int margin = 20;

// The header band on the application gradient, top corners rounded.
class ChatHeader : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        for (int i = 0; i < theme_roles::gradientColors().size(); ++i)
            gradient.setColorAt(AppColors::gradientStops.value(i), theme_roles::gradientColors().at(i));
        QPainterPath path;
        // Winding, so that the square lower half does not cancel the rounded rectangle out.
        path.setFillRule(Qt::WindingFill);
        const QRectF r = rect();
        path.addRoundedRect(r, 8, 8);
        // Starts 8 pixels down and so squares off the bottom corners only: in the 56 pixel header
        // it covers y from 8 to 56.
        path.addRect(r.adjusted(0, 8, 0, 0));
        p.fillPath(path.simplified(), gradient);
    }
};

// The scribe's initial on a white circle: shown while the picture loads and when it cannot be.
QPixmap initialPicture(const QString &initial, qreal ratio) {
    // Sized in device pixels: at a ratio of 2 the pixmap is 72 by 72, and the ratio set next lets
    // the drawing go on in 36 by 36 units.
    QPixmap pixmap(QSize(36, 36) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, and the circle does not cover the corners.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255, 230));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(0, 0, 36, 36));
    QFont f;
    f.setBold(true);
    f.setPixelSize(16);
    p.setFont(f);
    p.setPen(AppColors::primaryColor);
    p.drawText(QRectF(0, 0, 36, 36), Qt::AlignCenter, initial);
    return pixmap;
}

} // namespace

// The client is kept for the pictures that later renders make, so it must outlive the panel.
ChatContainer::ChatContainer(ApiServices &api, const LocalDatas &local, QNetworkAccessManager &client,
                             QWidget *parent)
    : QWidget(parent), mClient(client) {
    setObjectName(QStringLiteral("chatContainer"));
    // Takes the keys itself while its history loads, so that Esc closes it then too.
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(boxWidth + 2 * margin, boxHeight + 2 * margin);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(margin, margin, margin, margin);
    mBox = new QFrame(this);
    mBox->setObjectName(QStringLiteral("chatBox"));
    mBox->setFixedSize(boxWidth, boxHeight);
    const AppTheme &theme = ThemeDatas::current();
    theme_roles::setRole(mBox, "chatBox");
    auto *shadow = new QGraphicsDropShadowEffect(mBox);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 0);
    shadow->setColor(theme.shadowColor);
    mBox->setGraphicsEffect(shadow);
    mBoxLayout = new QVBoxLayout(mBox);
    mBoxLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(mBox);

    mModel = new ChatMessageModel(this);
    mDelegate = new ChatBubbleDelegate(this);
    mBloc = BlocProvider::provide(this, new ChatDataBloc(api, local));
    connect(mBloc, &BlocBase::stateChanged, this, &ChatContainer::render);
    // Appended as they come, a batch at a time: what is shown stays as it is.
    connect(mBloc, &ChatDataBloc::messagesReceived, this, [this](const QList<SupportModel> &batch) {
        mModel->appendMessages(batch);
        scrollToBottom();
    });
    connect(mBloc, &ChatDataBloc::connectionChanged, this, &ChatContainer::updateConnection);
    // Draws the state the bloc starts in, since stateChanged only tells of later ones.
    render();
    // Sent last, when the connections above stand, so that no answer can arrive before there is a
    // slot for it.
    mBloc->add(ChatDataBloc::FecthConversations{});
}

ChatContainer::~ChatContainer() {
    // The connection ends with the panel, before any child goes.
    if (mBloc)
        mBloc->close();
}

// Stands in when the scribe's profile has no picture address or an empty one.
QString ChatContainer::defaultPictureUrl() {
    return origins::api() + QStringLiteral("/KelvoraAiNotes/assets/img/account-icon.jfif");
}

// Builds one of three views from the bloc's state: the chat when loaded, a line of text on an
// error, the loader for anything else. The draft and the focus are read first, because the field
// that holds them goes with the old content.
void ChatContainer::render() {
    // A message being typed outlives the panel's content being built again.
    const QString draft = mInput ? mInput->text() : QString();
    const bool typing = mInput && mInput->hasFocus();
    if (mContent) {
        mContent->hide();
        // Deleted later, as this may run inside a signal from a widget of the old content; hidden
        // at once so that old and new do not show together.
        mContent->deleteLater();
        mContent = nullptr;
    }
    // These were children of the old content. Only buildLoaded() sets them again, so in the other
    // views they stay null.
    mList = nullptr;
    mNotConnected = nullptr;
    mInput = nullptr;
    mSend = nullptr;
    const auto &state = mBloc->state();
    if (std::holds_alternative<ChatDataBloc::ChatDataLoaded>(state)) {
        const auto &loaded = std::get<ChatDataBloc::ChatDataLoaded>(state);
        // Done for the first loaded state only, so later ones do not add the history twice.
        // Messages that came in while it loaded are already in the model and go after it: a
        // history of 20 with 2 received meanwhile makes 22, those 2 last.
        if (!mLoaded) {
            mLoaded = true;
            mScribe = loaded.scribeData;
            mModel->setScribeId(QString::number(mScribe.scribeUserId));
            mModel->setMessages(loaded.history + mModel->messages());
        }
        buildLoaded();
        // Shown now rather than by the layout's deferred show: the caret goes into the field below,
        // and focus given back to it later must find it visible.
        mContent->show();
        mInput->setText(draft);
        // While loading, the panel itself may hold the focus (see showEvent()) and passes it on to
        // the new field. Focus that is elsewhere in the window is left there.
        if (typing || hasFocus())
            mInput->setFocus(Qt::OtherFocusReason);
        // A fresh view starts with the notice hidden and Send enabled, whatever the connection;
        // this brings both in line with it.
        updateConnection(mBloc->isConnected());
        return;
    }
    mContent = new QWidget(mBox);
    auto *layout = new QVBoxLayout(mContent);
    if (std::holds_alternative<ChatDataBloc::ChatDataError>(state)) {
        auto *label = new QLabel(QStringLiteral("No chats available"), mContent);
        label->setObjectName(QStringLiteral("chatEmpty"));
        label->setAlignment(Qt::AlignCenter);
        QFont f = label->font();
        f.setPixelSize(20);
        label->setFont(f);
        theme_roles::setRole(label, "text");
        layout->addWidget(label);
    } else {
        auto *loader = new LoaderWidget(10, mContent);
        loader->setObjectName(QStringLiteral("chatLoader"));
        layout->addWidget(loader);
    }
    mBoxLayout->addWidget(mContent);
    mContent->show();
}

// Hangs everything on one widget, so that render() can drop the view by deleting that alone.
// mScribe must be set before, as the header shows its name and picture.
void ChatContainer::buildLoaded() {
    mContent = new QWidget(mBox);
    mContent->setObjectName(QStringLiteral("chatLoaded"));
    auto *column = new QVBoxLayout(mContent);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);

    auto *header = new ChatHeader(mContent);
    header->setObjectName(QStringLiteral("chatHeader"));
    header->setFixedHeight(56);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 8, 8);
    // The scribe's picture: a circle of radius 18.
    auto *avatar = new NetworkImage(mClient, header);
    avatar->setObjectName(QStringLiteral("chatAvatar"));
    avatar->setFixedSize(36, 36);
    avatar->setShape(NetworkImage::Shape::Circle);
    avatar->setBackground(Qt::white);
    // The name "lee" gives "L"; an empty name gives an empty circle.
    const QPixmap initial = initialPicture(mScribe.name.left(1).toUpper(), devicePixelRatioF());
    avatar->setPlaceholder(initial);
    avatar->setFallback(initial);
    const QString picture = mScribe.profileUrl.value_or(QString());
    avatar->setAddress(picture.isEmpty() ? defaultPictureUrl() : picture);
    auto *name = widgets::plainLabel(bidi_text::isolated(mScribe.name), header);
    name->setObjectName(QStringLiteral("chatScribeName"));
    QFont nameFont = name->font();
    nameFont.setPixelSize(18);
    nameFont.setBold(true);
    name->setFont(nameFont);
    theme_roles::setRole(name, "lightText");
    auto *close = new QToolButton(header);
    close->setObjectName(QStringLiteral("chatClose"));
    close->setAutoRaise(true);
    close->setIcon(icons::icon(icons::IconName::Close, AppColors::whiteIconColor, QSize(20, 20), this));
    close->setIconSize(QSize(20, 20));
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(QStringLiteral("Close"));
    // Through the unsaved-work question: a message being typed goes with the panel.
    connect(close, &QToolButton::clicked, this, &ChatContainer::requestClose);
    headerRow->addWidget(avatar);
    headerRow->addSpacing(8);
    headerRow->addWidget(name, 1);
    headerRow->addWidget(close);
    column->addWidget(header);

    mList = new CardListView(mContent);
    mList->setObjectName(QStringLiteral("chatMessages"));
    theme_roles::setRole(mList, "clearListScroll");
    mList->setContentMargins(QMargins(0, 10, 0, 0));
    mList->setFollowsEnd(true);
    mList->setCardDelegate(mDelegate);
    mList->setModel(mModel);
    column->addWidget(mList, 1);

    mNotConnected = new QLabel(QStringLiteral("Not connected"), mContent);
    mNotConnected->setObjectName(QStringLiteral("chatNotConnected"));
    mNotConnected->setAlignment(Qt::AlignCenter);
    theme_roles::setRole(mNotConnected, "errorText");
    mNotConnected->hide();
    column->addWidget(mNotConnected);

    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(8, 6, 8, 0);
    mInput = new QLineEdit(mContent);
    mInput->setObjectName(QStringLiteral("chatInput"));
    mInput->setPlaceholderText(QStringLiteral("Type your message..."));
    mInput->setMinimumHeight(40);
    connect(mInput, &QLineEdit::returnPressed, this, &ChatContainer::send);
    mSend = new QToolButton(mContent);
    mSend->setObjectName(QStringLiteral("chatSend"));
    mSend->setFixedSize(40, 40);
    mSend->setIcon(icons::icon(icons::IconName::Send, AppColors::whiteIconColor, QSize(20, 20), this));
    mSend->setIconSize(QSize(20, 20));
    mSend->setCursor(Qt::PointingHandCursor);
    mSend->setToolTip(QStringLiteral("Send"));
    theme_roles::setRole(mSend, "sendButton");
    connect(mSend, &QToolButton::clicked, this, &ChatContainer::send);
    inputRow->addWidget(mInput, 1);
    inputRow->addWidget(mSend);
    column->addLayout(inputRow);

    mBoxLayout->addWidget(mContent);
    scrollToBottom();
}

void ChatContainer::scrollToBottom() {
    // The list of this moment, held weakly: a render() before the timer fires replaces it, and it
    // may be deleted by then.
    QPointer<CardListView> list(mList);
    // After the list has been laid out, so that its end is known.
    QTimer::singleShot(0, this, [list] {
        if (list)
            list->scrollToEnd(true);
    });
}

// Serves the Send button, the Enter key and saveUnsaved(). True means the message was handed to
// the bloc; false leaves the field as it was.
bool ChatContainer::send() {
    if (!mInput || !mBloc)
        return false;
    const QString text = mInput->text();
    // Typed text stays in the field while there is no connection to take it.
    if (text.isEmpty() || !mBloc->isConnected())
        return false;
    // The model is not touched here: it gets its messages from messagesReceived and from the first
    // loaded state.
    mBloc->add(ChatDataBloc::SendMessage{text, QString::number(mScribe.scribeUserId)});
    mInput->clear();
    return true;
}

bool ChatContainer::hasUnsavedChanges() const {
    // Spaces alone are no work to ask about. Without a field, while loading or after an error,
    // there is nothing to lose.
    return mInput && !mInput->text().trimmed().isEmpty();
}

QCoro::Task<bool> ChatContainer::saveUnsaved() {
    // The answer is ready at once. True says that the bloc took the message, not that the service
    // has it; with no connection it is false, and the panel stays open with the text.
    return unsaved_work::saved(send());
}

void ChatContainer::discardUnsaved() {
    if (mInput)
        mInput->clear();
}

void ChatContainer::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QPointer<ChatContainer> self(this);
    // After the show has run its course: the window may still be giving focus back meanwhile.
    QTimer::singleShot(0, this, [self] {
        // The panel may have been closed or hidden again before the timer fired, and must not pull
        // the focus then.
        if (!self || !self->isVisible())
            return;
        // With no field yet the panel takes the keys itself, and render() moves the focus on once
        // the field exists.
        if (self->mInput)
            self->mInput->setFocus(Qt::OtherFocusReason);
        else
            self->setFocus(Qt::OtherFocusReason);
    });
}

void ChatContainer::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        // Accepted so that Esc does not travel on to a parent widget, which might act on it as
        // well.
        event->accept();
        requestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Starts the closing and returns without waiting, so the panel may still stand afterwards. With a
// draft in the field, a second call while the question is open comes to nothing, because settle()
// answers it with false.
void ChatContainer::requestClose() {
    detached(closeSettled(this), "close the scribe chat");
}

// Works through self alone, as the panel may be deleted while the question waits.
QCoro::Task<> ChatContainer::closeSettled(QPointer<ChatContainer> self) {
    const bool clear = co_await unsaved_work::settle(self.data());
    // settle() also gives true for a root that has gone, so the answer alone does not prove that
    // the panel still exists.
    if (!self || !clear)
        co_return;
    // The panel does not hide itself: it asks the bloc found from its place in the tree, and
    // without one nothing happens.
    if (auto *open = BlocProvider::find<ChatOpenBloc>(self))
        open->add(OpenChat{false});
}

// Outside the loaded view a change finds no widgets and is dropped; render() asks the bloc again
// when it builds that view. Disabling Send does not stop the Enter key, so send() tests the
// connection itself.
void ChatContainer::updateConnection(bool connected) {
    if (mNotConnected)
        mNotConnected->setVisible(!connected);
    if (mSend)
        mSend->setEnabled(connected);
}
