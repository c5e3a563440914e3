#include "views/notes/new_expandable_widget.h"

#include <algorithm>

#include "base/common/delays.h"
#include "base/common/detached.h"
#include "base/common/dev_debug_extension.h"
#include "base/notes/paste_cleaning.h"
#include "base/notes/rich_text.h"
#include "state/notes/pc_soap_notes_bloc.h"
#include "views/common/clipboard.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/long_words.h"
#include "views/common/theme_datas.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"
#include "views/notes/macro_suggestion_list.h"
#include "views/notes/rich_text_editor.h"
#include "views/notes/section_icon_button.h"
#include "views/notes/section_text_view.h"
#include "views/shell/message_host.h"
#include "views/shell/navigator.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The green note that a paste was cleaned, across the bottom of the window for 2 s.
void showCleanedSnack(QWidget *context) {
    MessageHost *host = MessageHost::of(context);
    if (!host)
        return;
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("cleanedSnack"));
    theme_roles::setRole(frame, "successSnack");
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(16, 12, 16, 12);
    QLabel *label = widgets::plainLabel(NewExpandableWidget::cleanedText, frame);
    label->setObjectName(QStringLiteral("message"));
    label->setFont(theme_roles::font(16));
    layout->addWidget(label, 1);
    const auto placement = [](const QSize &window, const QWidget *widget) {
        const int h = widget->sizeHint().height();
        return QRect(0, window.height() - h, window.width(), h);
    };
    host->showSnackBar(frame, placement, std::chrono::milliseconds(250), std::chrono::seconds(2));
}

// Black on the light box in both themes, as the style sheet gives the editor.
QPalette sectionPalette(QPalette palette) {
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, QColor(128, 128, 128, 77));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    return palette;
}

} // namespace

NewExpandableWidget::NewExpandableWidget(QString title, QString html, std::optional<bool> expandAll,
                                         bool isRecord, EditSoapNoteBloc *bloc, QWidget *parent)
    : QFrame(parent), title(std::move(title)), isRecord(isRecord), mHtml(std::move(html)),
      mExpandAll(expandAll),
      mWriter([](const QTextDocument &document) { return rich_text::toHtml(document); }), mBloc(bloc) {
    setObjectName(QStringLiteral("noteSectionCard"));
    if (mBloc)
        mBloc->setParent(this);
    const bool raised = isRecord && this->title == QLatin1String("Transcript");
    setProperty("raised", raised);
    theme_roles::setRole(this, raised ? "raisedNoteCard" : "noteCard");

    auto *column = new QVBoxLayout(this);
    // A raised card draws its shadow in a band of its own below and beside it (see paintEvent).
    const QMargins band = raised ? shadowBand : QMargins();
    column->setContentsMargins(12 + band.left(), 4 + band.top(), 8 + band.right(), 8 + band.bottom());
    column->setSpacing(0);

    mHeader = new QHBoxLayout;
    mHeader->setSpacing(0);
    mTitle = widgets::plainLabel(this->title, this);
    QFont titleFont = mTitle->font();
    titleFont.setPixelSize(16);
    mTitle->setFont(titleFont);
    // By role, not a palette of its own: a switch of the theme restyles it.
    theme_roles::setRole(mTitle, "text");
    mHeader->addWidget(mTitle);
    mHeader->addStretch(1);
    mCopy = buildIcon(QStringLiteral("copy"));
    mEdit = buildIcon(QStringLiteral("edit"));
    mExpand = buildIcon(QStringLiteral("expand"));
    // Drawn in the theme shown when painted: a switch of the theme with the note open repaints them.
    mCopy->setIcon(icons::icon(icons::IconName::Copy, icons::ThemeRole::Text, QSize(20, 20), this));
    mEdit->setIcon(icons::icon(icons::IconName::Edit, icons::ThemeRole::Text, QSize(20, 20), this));
    for (SectionIconButton *button : {mCopy, mEdit, mExpand})
        mHeader->addWidget(button);
    column->addLayout(mHeader);

    mContentLayout = new QVBoxLayout;
    mContentLayout->setContentsMargins(8, 8, 8, 8);
    mContentLayout->setSpacing(8);
    mEditorBox = new QFrame(this);
    mEditorBox->setObjectName(QStringLiteral("noteEditorBox"));
    auto *boxLayout = new QVBoxLayout(mEditorBox);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    // Read-only the section is painted by a light view; the editor comes with the pencil.
    mView = new SectionTextView(mEditorBox);
    mView->setObjectName(QStringLiteral("noteText"));
    mView->setPalette(sectionPalette(mView->palette()));
    boxLayout->addWidget(mView);
    mContentLayout->addWidget(mEditorBox);
    column->addLayout(mContentLayout);

    if (mBloc) {
        mMacros = mBloc->macros;
        connect(mBloc, &BlocBase::stateChanged, this, &NewExpandableWidget::stateChanged);
        connect(mBloc, &EditSoapNoteBloc::saveFinished, this, &NewExpandableWidget::onSaveFinished);
    }
    showDocument(freshDocument(), false);
    mServerSource = mHtml;
    // The text goes in when its turn comes (see loadContent): a long note opens card by card.
    mContentPending = true;
    rebuild();
}

QLabel *NewExpandableWidget::ensureError() {
    if (!mError) {
        // Under the text, made the first time there is something to say.
        mError = widgets::plainLabel(QString(), this);
        mError->setObjectName(QStringLiteral("noteSectionError"));
        mError->setWordWrap(true);
        theme_roles::setRole(mError, "errorText");
        mError->hide();
        mContentLayout->addWidget(mError);
    }
    return mError;
}

void NewExpandableWidget::showError(const QString &text) {
    widgets::setPlainText(ensureError(), text);
    mErrorShown = true;
    mError->setVisible(mExpanded);
}

void NewExpandableWidget::hideError() {
    mErrorShown = false;
    if (mError)
        mError->hide();
}

void NewExpandableWidget::ensureToolbar() {
    if (mToolbar)
        return;
    // The formatting strip: bold, italic, underline | numbered list, bulleted list.
    auto *strip = new QScrollArea(this);
    strip->setObjectName(QStringLiteral("noteToolbar"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setWidgetResizable(true);
    strip->setFixedHeight(44);
    auto *stripBody = new QWidget(strip);
    stripBody->setObjectName(QStringLiteral("noteToolbarBody"));
    theme_roles::setRole(stripBody, "noteToolbar");
    auto *tools = new QHBoxLayout(stripBody);
    tools->setContentsMargins(6, 2, 6, 2);
    tools->setSpacing(2);
    const auto addTool = [&](const QString &kind, const QString &text, const QString &tip, bool checkable) {
        auto *button = new QToolButton(stripBody);
        button->setObjectName(QStringLiteral("tool_") + kind);
        button->setText(text);
        button->setToolTip(tip);
        button->setCheckable(checkable);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        QFont font = button->font();
        if (kind == QLatin1String("bold"))
            font.setBold(true);
        if (kind == QLatin1String("italic"))
            font.setItalic(true);
        if (kind == QLatin1String("underline"))
            font.setUnderline(true);
        button->setFont(font);
        connect(button, &QToolButton::clicked, this, [this, kind] { toggleFormat(kind); });
        tools->addWidget(button);
    };
    addTool(QStringLiteral("bold"), QStringLiteral("B"), QStringLiteral("Bold"), true);
    addTool(QStringLiteral("italic"), QStringLiteral("I"), QStringLiteral("Italic"), true);
    addTool(QStringLiteral("underline"), QStringLiteral("U"), QStringLiteral("Underline"), true);
    auto *separator = new QFrame(stripBody);
    separator->setFrameShape(QFrame::VLine);
    theme_roles::setRole(separator, "noteToolbarSeparator");
    tools->addWidget(separator);
    addTool(QStringLiteral("ordered"), QStringLiteral("1."), QStringLiteral("Numbered list"), false);
    addTool(QStringLiteral("bullet"), QStringLiteral("\u2022"), QStringLiteral("Bulleted list"), false);
    tools->addStretch(1);
    strip->setWidget(stripBody);
    mToolbar = strip;
    mToolbar->hide();
    mContentLayout->insertWidget(0, mToolbar);
}

RichTextEditor *NewExpandableWidget::ensureEditor() {
    loadContent();
    settleWriter();
    if (mEditor)
        return mEditor;
    ensureToolbar();
    mEditor = new RichTextEditor(mEditorBox);
    mEditor->setObjectName(QStringLiteral("noteEditor"));
    mEditor->setFrameShape(QFrame::NoFrame);
    theme_roles::setRole(mEditor, "noteEditor");
    mEditor->setInnerMargin(16);
    mEditor->setPlaceholderText(QString());
    mEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mEditor->viewport()->setCursor(Qt::IBeamCursor);
    mEditor->setReadOnly(true);
    mEditor->setPalette(sectionPalette(mEditor->palette()));
    connect(mEditor, &QTextEdit::textChanged, this, &NewExpandableWidget::fitHeight);
    const auto followLayout = [this] {
        connect(mEditor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                this, &NewExpandableWidget::fitHeight, Qt::UniqueConnection);
    };
    followLayout();
    connect(mEditor, &RichTextEditor::documentReplaced, this, followLayout);
    connect(mEditor, &RichTextEditor::documentReplaced, this, &NewExpandableWidget::startLayout);
    connect(mEditor, &RichTextEditor::documentReplaced, this, [this] {
        // Ranges of a document that is gone have nothing left to clean.
        mPastes.clear();
        pasting = false;
        hideMacroSuggestions();
    });
    connect(mEditor, &QTextEdit::textChanged, this, &NewExpandableWidget::textChanged);
    connect(mEditor, &QTextEdit::cursorPositionChanged, this, &NewExpandableWidget::scheduleTextChange);
    connect(mEditor, &RichTextEditor::pasted, this, &NewExpandableWidget::notePaste);
    mEditor->installEventFilter(this);
    // The same document as the view showed: the text and its layout stay as they were.
    mEditor->adoptDocument(mDocument);
    if (mCaretAtEnd)
        mEditor->placeCaret(mDocument->characterCount() - 1);
    long_words::fitWrap(mEditor);
    delete mView;
    mView = nullptr;
    static_cast<QVBoxLayout *>(mEditorBox->layout())->addWidget(mEditor);
    lastLength = rich_text::plainLength(*mDocument);
    startLayout();
    fitHeight();
    connect(mEditor, &QTextEdit::cursorPositionChanged, this, &NewExpandableWidget::caretMoved);
    rebuild();
    return mEditor;
}

void NewExpandableWidget::loadContent() {
    if (!std::exchange(mContentPending, false))
        return;
    // Shown at once; whether our writer can carry it back is asked when that can first matter (an
    // edit, a copy, a fold, another load), as a text only read is never sent.
    if (!mHtml.isEmpty() && showHtml(mHtml))
        mWriterPending = true;
    else
        mServerHtml = deltaToHtml().value_or(QString());
    lastLength = rich_text::plainLength(*mDocument);
}

bool NewExpandableWidget::showHtml(const QString &html) {
    QString withBreaks = html;
    withBreaks.replace(QLatin1Char('\n'), QStringLiteral("<br></br>"));
    rich_text::SafeTextDocument *document = freshDocument();
    const bool complete = rich_text::importHtml(*document, withBreaks);
    showDocument(document, false);
    if (!complete) {
        // Its text is shown; a save would put that in place of the server's markup.
        showError(tooLongText);
    }
    fitHeight();
    return complete;
}

void NewExpandableWidget::settleWriter() {
    if (!std::exchange(mWriterPending, false))
        return;
    mServerHtml = writtenOrPlain(mHtml).value_or(QString());
}

std::optional<QString> NewExpandableWidget::writtenOrPlain(const QString &html) {
    // HTML that our writer cannot carry back is shown as its text instead, so a later save does not
    // lose it.
    if (std::optional<QString> written = mWriter(*mDocument)) {
        DevDebugExtension::toLog(QStringLiteral("Successfully loaded HTML content"));
        return written;
    }
    DevDebugExtension::toLog(QStringLiteral("the section's HTML cannot be shown as written"),
                             QStringLiteral("Error loading HTML: "));
    loadPlainText(html);
    return deltaToHtml();
}

rich_text::SafeTextDocument *NewExpandableWidget::freshDocument() const {
    auto *document = new rich_text::SafeTextDocument(const_cast<NewExpandableWidget *>(this));
    document->setDefaultFont(mEditor ? mEditor->font() : mView->font());
    document->setDocumentMargin(16);
    return document;
}

void NewExpandableWidget::showDocument(rich_text::SafeTextDocument *document, bool caretAtEnd) {
    rich_text::SafeTextDocument *old = std::exchange(mDocument, document);
    mCaretAtEnd = caretAtEnd;
    if (mEditor) {
        mEditor->adoptDocument(document);
        if (caretAtEnd)
            mEditor->placeCaret(document->characterCount() - 1);
        long_words::fitWrap(mEditor);
    } else {
        long_words::fitWrap(*document);
        mView->setDocument(document);
    }
    delete old;
}

const QTextDocument *NewExpandableWidget::document() const {
    const_cast<NewExpandableWidget *>(this)->loadContent();
    return mDocument;
}

bool NewExpandableWidget::textLaidOut() const {
    if (mView)
        return mView->laidOut();
    const QTextLayout *layout = mDocument->firstBlock().layout();
    return layout && layout->lineCount() > 0;
}

NewExpandableWidget::~NewExpandableWidget() {
    // The list lies over the window, not inside the card.
    delete mSuggestions.data();
}

SectionIconButton *NewExpandableWidget::buildIcon(const QString &action) {
    auto *button = new SectionIconButton(this);
    button->setObjectName(QStringLiteral("icon_") + action);
    static const QHash<QString, QString> tips{{QStringLiteral("copy"), QStringLiteral("Copy")},
                                              {QStringLiteral("edit"), QStringLiteral("Edit")},
                                              {QStringLiteral("save"), QStringLiteral("Save")},
                                              {QStringLiteral("expand"), QStringLiteral("Fold")}};
    button->setToolTip(tips.value(action));
    connect(button, &QAbstractButton::clicked, this, [this, action] { handleIconPress(action); });
    return button;
}

SectionIconButton *NewExpandableWidget::ensureSave() {
    if (mSave)
        return mSave;
    mSave = buildIcon(QStringLiteral("save"));
    mSave->setIcon(icons::icon(icons::IconName::Save, icons::ThemeRole::Text, QSize(20, 20), this));
    mSave->hide();
    // Where it always stood: after the pencil, in the header and for the tab key.
    mHeader->insertWidget(mHeader->indexOf(mExpand), mSave);
    QWidget::setTabOrder(mEdit, mSave);
    return mSave;
}

QAbstractButton *NewExpandableWidget::iconButton(const QString &action) const {
    if (action == QLatin1String("copy"))
        return mCopy;
    if (action == QLatin1String("edit"))
        return mEdit;
    if (action == QLatin1String("save"))
        return const_cast<NewExpandableWidget *>(this)->ensureSave();
    if (action == QLatin1String("expand"))
        return mExpand;
    return nullptr;
}

bool NewExpandableWidget::editing() const {
    return mBloc && mBloc->stateIs<EditSoapNoteBloc::EditSoapNoteEdit>();
}

void NewExpandableWidget::fitHeight() {
    // Read-only, the view sizes itself to what it has laid out.
    if (!mEditor)
        return;
    // The box grows with its text: the note's column scrolls, not each section.
    QTextDocument *document = mEditor->document();
    const int textWidth = mEditor->viewport()->width();
    // Setting the width lays the whole document out again, even when it is the same width: only a
    // new width is set, or every keystroke would cost a layout of the whole section.
    if (textWidth > 0 && document->textWidth() != textWidth) {
        document->setTextWidth(textWidth);
        startLayout();
    }
    // While a fresh layout is under way the box takes the height laid out so far: asking the
    // document for its size would lay all of it out at once and hold the window still meanwhile.
    const qreal textHeight = mLayoutPosition < 0 ? document->size().height() : mLaidOutHeight;
    const int height = int(std::ceil(textHeight)) + 4;
    if (mEditor->height() != std::max(height, 56))
        mEditor->setFixedHeight(std::max(height, 56));
}

void NewExpandableWidget::startLayout() {
    if (!mEditor)
        return;
    mLayoutPosition = 0;
    mLaidOutHeight = 0;
    if (!std::exchange(mLayoutQueued, true))
        QTimer::singleShot(0, this, &NewExpandableWidget::layoutStep);
}

void NewExpandableWidget::layoutStep() {
    mLayoutQueued = false;
    if (mLayoutPosition < 0 || !mEditor)
        return;
    QTextDocument *document = mEditor->document();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    // A few milliseconds of layout a turn of the event loop, block by block: asking for a block's
    // place lays the document out up to it.
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = document->findBlock(mLayoutPosition);
    while (block.isValid() && clock.elapsed() < 4) {
        mLaidOutHeight = std::max(mLaidOutHeight, layout->blockBoundingRect(block).bottom());
        block = block.next();
    }
    mLayoutPosition = block.isValid() ? block.position() : -1;
    fitHeight();
    if (mLayoutPosition >= 0 && !std::exchange(mLayoutQueued, true))
        QTimer::singleShot(0, this, &NewExpandableWidget::layoutStep);
}

void NewExpandableWidget::paintEvent(QPaintEvent *event) {
    // The shadow is painted here, in the band the style sheet leaves around the raised card's
    // background, rather than by a graphics effect: an effect renders and blurs the whole card,
    // as tall as its text, on every repaint, so each key typed in a long section cost more.
    if (property("raised").toBool()) {
        QPainter painter(this);
        painter.setClipRegion(event->region());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF card = QRectF(rect()).marginsRemoved(shadowBand.toMarginsF());
        // Only around the card: its background is translucent and would show the shadow through.
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath inside;
        inside.addRoundedRect(card, 8, 8);
        painter.setClipPath(outside.subtracted(inside), Qt::IntersectClip);
        for (int i = 1; i <= shadowBand.bottom(); ++i) {
            const qreal spread = i * 0.5;
            painter.setBrush(QColor(0, 0, 0, 36 / i + 4));
            painter.drawRoundedRect(card.translated(0, i).adjusted(-spread, 0, spread, 0), 8 + spread,
                                    8 + spread);
        }
    }
    QFrame::paintEvent(event);
}

void NewExpandableWidget::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    QTimer::singleShot(0, this, &NewExpandableWidget::fitHeight);
}

void NewExpandableWidget::setHtmlWriter(HtmlWriter writer) {
    mWriter = std::move(writer);
}

void NewExpandableWidget::rebuild() {
    const bool isEditing = editing();
    if (isEditing)
        ensureEditor();
    if (mEditor) {
        mEditor->setReadOnly(!isEditing);
        mEditor->setCursorWidth(isEditing ? 1 : 0);
        mEditor->setTextInteractionFlags(
            isEditing ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    theme_roles::setRole(mEditorBox, isEditing ? "editingNoteEditorBox" : "noteEditorBox");
    // Only a change is made: showing a widget polishes it there and then, and the card's own show
    // polishes it anyway.
    const auto show = [](QWidget *widget, bool visible) {
        const bool hidden = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (hidden == visible)
            widget->setVisible(visible);
    };
    if (mToolbar)
        show(mToolbar, mExpanded && isEditing);
    show(mEditorBox, mExpanded);
    if (mError)
        show(mError, mExpanded && mErrorShown);
    show(mCopy, mExpanded);
    show(mEdit, mExpanded && !isEditing);
    if (mSave || (mExpanded && isEditing))
        show(ensureSave(), mExpanded && isEditing);
    const QString foldTip = mExpanded ? QStringLiteral("Fold") : QStringLiteral("Unfold");
    if (mExpand->icon().isNull() || mExpand->toolTip() != foldTip) {
        mExpand->setIcon(icons::icon(mExpanded ? icons::IconName::ExpandLess : icons::IconName::ExpandMore,
                                     icons::ThemeRole::Text, QSize(20, 20), this));
        mExpand->setToolTip(foldTip);
    }
}

void NewExpandableWidget::stateChanged() {
    loadContent();
    if (!mBloc)
        return;
    const auto &state = mBloc->state();
    if (const auto *edit = std::get_if<EditSoapNoteBloc::EditSoapNoteEdit>(&state)) {
        if (!edit->html.isEmpty())
            loadHtmlFromBackend(edit->html);
        if (edit->error) {
            showError(*edit->error);
            // A failed save of a folded card shows what it kept.
            mExpanded = true;
            if (edit->announce)
                extensions::showTopSnack(this, *edit->error);
        } else {
            hideError();
        }
        rebuild();
        RichTextEditor *editor = ensureEditor();
        if (const std::optional<int> caret = std::exchange(mResumedCaret, std::nullopt))
            editor->placeCaret(std::clamp(*caret, 0, mDocument->characterCount() - 1));
        editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (const auto *save = std::get_if<EditSoapNoteBloc::EditSoapNoteSave>(&state)) {
        if (!save->html.isEmpty())
            loadHtmlFromBackend(save->html);
        hideError();
    }
    rebuild();
}

void NewExpandableWidget::setExpandAll(std::optional<bool> expandAll) {
    if (expandAll == mExpandAll)
        return;
    mExpandAll = expandAll;
    // After the current frame, as the note view's own rebuild finishes first.
    QTimer::singleShot(0, this, [this, expandAll] { updateExpansion(expandAll); });
}

void NewExpandableWidget::updateExpansion(std::optional<bool> expandAll) {
    mExpanded = expandAll.value_or(false);
    rebuild();
}

void NewExpandableWidget::setHtml(const QString &html) {
    if (html == mHtml)
        return;
    loadContent();
    // The text shown goes whole: what the writer makes of it no longer matters.
    mWriterPending = false;
    mHtml = html;
    mServerHtml = loadHtmlFromBackend(html).value_or(QString());
    mServerSource = html;
}

std::optional<QString> NewExpandableWidget::loadHtmlFromBackend(const QString &html) {
    loadContent();
    settleWriter();
    if (html.isEmpty())
        return deltaToHtml();
    if (!showHtml(html))
        return deltaToHtml();
    return writtenOrPlain(html);
}

void NewExpandableWidget::loadPlainText(const QString &text) {
    loadContent();
    settleWriter();
    rich_text::SafeTextDocument *document = freshDocument();
    QTextCursor(document).insertText(stripHtmlTags(text));
    showDocument(document, true);
    fitHeight();
}

QString NewExpandableWidget::stripHtmlTags(const QString &text) {
    return rich_text::stripHtmlTags(text);
}

std::optional<QString> NewExpandableWidget::deltaToHtml() const {
    const_cast<NewExpandableWidget *>(this)->loadContent();
    const_cast<NewExpandableWidget *>(this)->settleWriter();
    const std::optional<QString> html = mWriter(*mDocument);
    if (!html)
        DevDebugExtension::toLog(QStringLiteral("the document cannot be written"),
                                 QStringLiteral("Error converting to HTML: "));
    return html;
}

QString NewExpandableWidget::getDeltaJson() const {
    const_cast<NewExpandableWidget *>(this)->loadContent();
    return rich_text::deltaJson(*mDocument);
}

std::optional<QString> NewExpandableWidget::unsavedHtml() const {
    if (!editing())
        return std::nullopt;
    const std::optional<QString> html = deltaToHtml();
    if (!html || *html == mServerHtml)
        return std::nullopt;
    return html;
}

std::optional<int> NewExpandableWidget::caretOffset() const {
    if (!editing() || !mEditor)
        return std::nullopt;
    return mEditor->caretOffset();
}

std::optional<QString> NewExpandableWidget::editProblem() const {
    if (!mBloc)
        return std::nullopt;
    const auto *edit = std::get_if<EditSoapNoteBloc::EditSoapNoteEdit>(&mBloc->state());
    return edit ? edit->error : std::nullopt;
}

void NewExpandableWidget::resumeEditing(const QString &html, std::optional<QString> error, bool announce,
                                        std::optional<int> caret) {
    mResumedCaret = caret;
    if (mBloc)
        mBloc->add(
            EditSoapNoteBloc::EditSoapNoteEvent{QStringLiteral("edit"), html, std::move(error), announce});
}

QCoro::Task<bool> NewExpandableWidget::saveUnsaved() {
    const std::optional<QString> html = deltaToHtml();
    if (!html || !mBloc) {
        showNotWritable();
        return unsaved_work::saved(false);
    }
    const unsaved_work::PendingSave pending(mBloc);
    connect(
        mBloc, &EditSoapNoteBloc::saveFinished, mBloc, [pending](bool accepted) { pending.finish(accepted); },
        Qt::SingleShotConnection);
    if (mEditor)
        mEditor->setReadOnly(true);
    // No reload from inside the answer: the provider may be leaving, and the caller decides.
    sendSave(*html, false);
    return pending.outcome();
}

void NewExpandableWidget::discardUnsaved() {
    loadContent();
    hideMacroSuggestions();
    loadHtmlFromBackend(mServerSource);
    hideError();
    if (mBloc)
        mBloc->add(EditSoapNoteBloc::EditSoapNoteEvent{QStringLiteral("discard"), QString()});
    rebuild();
}

void NewExpandableWidget::leaveEditing() {
    if (!editing())
        return;
    if (!hasUnsavedChanges()) {
        discardUnsaved();
        return;
    }
    detached(leaveEditingSettled(this), "leave a section's editing");
}

QCoro::Task<> NewExpandableWidget::leaveEditingSettled(QPointer<NewExpandableWidget> self) {
    const bool clear = co_await unsaved_work::settle(self.data());
    if (!self || !clear)
        co_return;
    if (self->editing())
        self->discardUnsaved();
    // The note shows the saved text everywhere (print, copy, full screen) once it is reloaded.
    if (std::exchange(self->mSavedUnreloaded, false))
        self->reloadToConfirm(self->mServerHtml);
}

void NewExpandableWidget::reloadToConfirm(const QString &html, bool taken) {
    // Taken is not kept: the note holds the text as awaited until a load shows it, and a load that
    // shows something else brings the card back to editing it. A refused save is looked for once
    // too: a service that stored it before it failed shows it.
    if (auto *note = BlocProvider::find<PCSoapNotesBloc>(this)) {
        note->awaitShown(title, html, taken);
        note->add(PCSoapNotesBloc::PCSoapNotesFecth{});
    }
}

void NewExpandableWidget::showNotWritable() {
    showError(notWritableText);
    extensions::showTopSnack(this, notWritableText);
}

void NewExpandableWidget::sendSave(const QString &html, bool reloadAfter) {
    mSavingHtml = html;
    mReloadAfterSave = reloadAfter;
    // Lengths only: the section is patient data.
    DevDebugExtension::toLog(QString::number(html.size()), QStringLiteral("Saving HTML: "));
    DevDebugExtension::toLog(QString::number(getDeltaJson().size()), QStringLiteral("Delta JSON: "));
    if (mBloc)
        mBloc->add(EditSoapNoteBloc::EditSoapNoteEvent{QStringLiteral("save"), html});
}

void NewExpandableWidget::onSaveFinished(bool accepted) {
    const bool reload = mReloadAfterSave;
    mReloadAfterSave = false;
    const QString saved = mSavingHtml.value_or(mServerHtml);
    mSavingHtml.reset();
    if (accepted) {
        mServerHtml = saved;
        mServerSource = saved;
    }
    if (!reload) {
        // A fold saves without a reload: the reply is all there is to go by.
        mSavedUnreloaded = mSavedUnreloaded || accepted;
        return;
    }
    // Held back in a session the service has ended, the save was never sent: there is nothing to
    // look for, and the reload would be held back too. The card keeps the text as it is.
    if (!accepted && mBloc && mBloc->sessionEnded())
        return;
    // The note reloads whatever the answer; the edit stays in the card until a load shows it.
    reloadToConfirm(saved, accepted);
}

void NewExpandableWidget::handleIconPress(const QString &action) {
    loadContent();
    if (action == QLatin1String("edit")) {
        ensureEditor()->setReadOnly(false);
        mEditor->setFocus(Qt::OtherFocusReason);
        if (mBloc)
            mBloc->add(EditSoapNoteBloc::EditSoapNoteEvent{QStringLiteral("edit"),
                                                           deltaToHtml().value_or(QString())});
        return;
    }
    if (action == QLatin1String("save")) {
        const std::optional<QString> html = deltaToHtml();
        if (!html) {
            // Sending "" would empty the section on the server.
            showError(notWritableText);
            extensions::showTopSnack(this, notWritableText);
            return;
        }
        if (mEditor)
            mEditor->setReadOnly(true);
        sendSave(*html, true);
        return;
    }
    if (action == QLatin1String("copy")) {
        clipboard::setHtml(deltaToHtml().value_or(QString()), rich_text::readableText(*mDocument));
        extensions::showTopSnack(this, title + QStringLiteral(" Copied to clipboard"));
        return;
    }
    if (action == QLatin1String("expand")) {
        if (mExpanded) {
            // Folding keeps a change: only a text that differs from the server's is sent.
            const std::optional<QString> html = deltaToHtml();
            if (html && *html != mServerHtml) {
                sendSave(*html, false);
            } else if (!html && editing()) {
                showError(notWritableText);
                extensions::showTopSnack(this, notWritableText);
                return;
            }
            mExpanded = false;
        } else {
            mExpanded = true;
        }
        rebuild();
    }
}

void NewExpandableWidget::toggleFormat(const QString &kind) {
    if (!mEditor || mEditor->isReadOnly())
        return;
    QTextCursor cursor = mEditor->textCursor();
    if (kind == QLatin1String("ordered") || kind == QLatin1String("bullet")) {
        const QTextListFormat::Style style =
            kind == QLatin1String("ordered") ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
        if (QTextList *list = cursor.currentList(); list && rich_text::listStyle(list) == style) {
            // Pressed again: the paragraph leaves the list.
            list->remove(cursor.block());
            QTextBlockFormat plain = cursor.blockFormat();
            plain.setIndent(0);
            cursor.setBlockFormat(plain);
        } else {
            cursor.createList(style);
        }
        mEditor->setFocus(Qt::OtherFocusReason);
        return;
    }
    QTextCharFormat format;
    const QTextCharFormat current = mEditor->currentCharFormat();
    if (kind == QLatin1String("bold"))
        format.setFontWeight(current.fontWeight() > QFont::Medium ? QFont::Normal : QFont::Bold);
    else if (kind == QLatin1String("italic"))
        format.setFontItalic(!current.fontItalic());
    else if (kind == QLatin1String("underline"))
        format.setFontUnderline(!current.fontUnderline());
    cursor.mergeCharFormat(format);
    mEditor->mergeCurrentCharFormat(format);
    mEditor->setFocus(Qt::OtherFocusReason);
}

// ---- macro completion and paste cleaning

MacroSuggestionList *NewExpandableWidget::shownSuggestions() const {
    return mSuggestions && mSuggestions->isVisible() ? mSuggestions.data() : nullptr;
}

void NewExpandableWidget::textChanged() {
    if (applyingMacro || mCleaning) {
        lastLength = rich_text::plainLength(*mEditor->document());
        return;
    }
    mContentChanged = true;
    scheduleTextChange();
}

void NewExpandableWidget::scheduleTextChange() {
    if (applyingMacro || mCleaning || mChangeQueued)
        return;
    // After the key press or paste that made the change has finished with the document.
    mChangeQueued = true;
    QTimer::singleShot(0, this, [this] {
        mChangeQueued = false;
        handleTextChange();
    });
}

void NewExpandableWidget::handleTextChange() {
    const bool contentChanged = std::exchange(mContentChanged, false);
    const QTextCursor cursor = mEditor->textCursor();
    if (mEditor->isReadOnly() || cursor.hasSelection() || cursor.position() == 0) {
        hideMacroSuggestions();
        return;
    }
    const QTextDocument &document = *mEditor->document();
    const int length = rich_text::plainLength(document);
    const bool grew = length > lastLength;
    lastLength = length;
    // Only the text near the caret: the work per keystroke stays the same however long the section.
    const rich_text::TextTail tail = rich_text::tailBefore(document, cursor.position());
    const QString &before = tail.text;
    const QList<MacrosModel> offered = macro_completion::offered(mMacros, before);
    if (!offered.isEmpty()) {
        showMacroSuggestions(offered);
        return;
    }
    hideMacroSuggestions();
    if (!contentChanged || !grew)
        return;
    if (const std::optional<macro_completion::Edit> edit = macro_completion::inlineExpansion(before, mMacros))
        writeEdit(*edit, tail.start);
}

void NewExpandableWidget::writeEdit(const macro_completion::Edit &edit, int base) {
    QTextDocument *document = mEditor->document();
    applyingMacro = true;
    // In the format the short form was typed in, as typed text takes it.
    rich_text::replaceRangeAsTyped(*document, base + edit.from, base + edit.to, edit.text);
    mEditor->setTextCursor(rich_text::cursorAt(*document, base + edit.caret()));
    lastLength = rich_text::plainLength(*document);
    applyingMacro = false;
}

void NewExpandableWidget::applyMacro(const MacrosModel &macro) {
    if (!mEditor)
        return;
    const QTextCursor cursor = mEditor->textCursor();
    const rich_text::TextTail tail = rich_text::tailBefore(*mEditor->document(), cursor.position());
    hideMacroSuggestions();
    if (cursor.hasSelection() || mEditor->isReadOnly())
        return;
    if (const std::optional<macro_completion::Edit> edit = macro_completion::choose(tail.text, macro))
        writeEdit(*edit, tail.start);
}

void NewExpandableWidget::showMacroSuggestions(const QList<MacrosModel> &macros) {
    QWidget *host = window();
    if (!mSuggestions) {
        mSuggestions = new MacroSuggestionList(host);
        connect(mSuggestions, &MacroSuggestionList::chosen, this, [this](int index) {
            if (mSuggestions && index >= 0 && index < mSuggestions->macros().size())
                applyMacro(mSuggestions->macros().at(index));
        });
    } else if (mSuggestions->parentWidget() != host) {
        mSuggestions->setParent(host);
    }
    const QPoint caret = mEditor->viewport()->mapTo(host, mEditor->cursorRect().topLeft());
    mSuggestions->present(macros, caret);
}

void NewExpandableWidget::hideMacroSuggestions() {
    if (mSuggestions && mSuggestions->isVisible())
        mSuggestions->hide();
}

bool NewExpandableWidget::eventFilter(QObject *watched, QEvent *event) {
    if (watched != mEditor)
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && (shownSuggestions() || editing())) {
        // Esc belongs to the list, then to the edit: not to the note's back arrow, which binds it as
        // a window shortcut and would take the pane, and the edit, away.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        !shownSuggestions() && editing()) {
        leaveEditing();
        return true;
    }
    if (event->type() == QEvent::FocusOut) {
        hideMacroSuggestions();
    } else if (event->type() == QEvent::KeyPress && shownSuggestions() && !mSuggestions->macros().isEmpty()) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int count = int(mSuggestions->macros().size());
        switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
            mSuggestions->setSelected(
                macro_completion::step(mSuggestions->selected(), count, key->key() == Qt::Key_Down));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
            if (!key->isAutoRepeat())
                applyMacro(mSuggestions->macros().at(mSuggestions->selected()));
            return true;
        case Qt::Key_Escape:
            hideMacroSuggestions();
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void NewExpandableWidget::notePaste(int from, int to) {
    // A few characters are no paste worth cleaning.
    if (applyingMacro || to - from <= 10)
        return;
    QTextCursor range(mEditor->document());
    range.setPosition(from);
    range.setPosition(to, QTextCursor::KeepAnchor);
    mPastes << range;
    pasting = true;
    QTimer::singleShot(delays::ms(std::chrono::milliseconds(100)), this, [this] { cleanPastedContent(); });
}

void NewExpandableWidget::cleanPastedContent() {
    if (applyingMacro || !pasting || !mEditor)
        return;
    pasting = false;
    const QList<QTextCursor> ranges = std::exchange(mPastes, {});
    QTextDocument *document = mEditor->document();
    QTextCursor edit(document);
    int caret = -1;
    mCleaning = true;
    edit.beginEditBlock();
    for (const QTextCursor &range : ranges) {
        if (range.document() != document || !range.hasSelection())
            continue;
        const int start = range.selectionStart();
        const QString pasted = document->toPlainText().mid(start, range.selectionEnd() - start);
        const std::optional<QList<paste_cleaning::Edit>> edits = paste_cleaning::cleanRange(pasted);
        if (!edits) {
            if (!pasted.isEmpty() && paste_cleaning::worthCleaning(pasted))
                DevDebugExtension::toLog(QStringLiteral("Cleaning removed too much text, skipping"));
            continue;
        }
        // From the end, so that the offsets before each edit stay true; only what goes is touched,
        // so what stays keeps its formatting.
        for (auto it = edits->crbegin(); it != edits->crend(); ++it) {
            edit.setPosition(start + it->from);
            edit.setPosition(start + it->to, QTextCursor::KeepAnchor);
            if (it->text.isEmpty())
                edit.removeSelectedText();
            else
                edit.insertText(it->text);
        }
        caret = range.selectionEnd();
    }
    edit.endEditBlock();
    mCleaning = false;
    if (caret < 0)
        return;
    mEditor->setTextCursor(rich_text::cursorAt(*document, caret));
    lastLength = rich_text::plainLength(*document);
    showCleanedSnack(this);
}
