/*
 * Builds the print settings form, fills it from the service, and sends the edited settings and
 * logos back. load() reads the stored record, downloads its logos, puts both into the widgets and
 * asks for a preview. save() validates the fields, sends the record, runs load() again and
 * compares what came back with what was typed, restoring the typed values when they differ. Both,
 * like pick(), are coroutines that take a guarded pointer, because the form may be destroyed while
 * they wait. snapshot() flattens the form into a list whose positions restore(), comparable() and
 * judgeReadBack() rely on, so these must change together.
 */
#include "views/settings/print_settings/form_screen.h"

#include "base/common/detached.h"
#include "base/common/logging.h"
#include "base/common/picture_reader.h"
#include "services/common/file_picker_services.h"
#include "services/print/pdf_font_provider.h"
#include "services/print/print_helper.h"
#include "services/server/api_services.h"
#include "services/server/dio_services.h"
#include "state/common/outcome_messages.h"
#include "state/settings/pdf_gen_bloc.h"
#include "views/common/extensions.h"
#include "views/common/icons.h"
#include "views/common/sizes.h"
#include "views/common/theme_roles.h"
#include "views/common/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmapCache>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString undrawableLogoText =
    QStringLiteral("A stored logo cannot be shown. Pick the logos again, then save.");

// These three values index mSizes, mStyles, mFontStyles and mFontSizes, and they number the object
// names, such as "fontSize0". snapshot() and restore() walk the same arrays from 0 to 2, so
// renumbering them also changes the snapshot order.
constexpr int company = 0;
constexpr int practice = 1;
constexpr int footer = 2;

// Returns the message for a refused size, or nothing when the size is accepted. Both limits are
// included: "12" and "22" pass, "11" and "23" do not.
std::optional<QString> sizeProblem(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("Enter Font Size");
    // toInt() gives 0 for text that is not a number, so such text fails the range check below and
    // needs no branch of its own.
    const int value = text.toInt();
    if (value > 22 || value < 12)
        return QStringLiteral("Font size should between 12-22");
    return std::nullopt;
}

QLabel *heading(const QString &text, QWidget *parent, int pixels = 15, bool bold = true) {
    QLabel *label = widgets::plainLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// Hands back two things: the frame, for the caller to place, and through body the layout inside
// it, which already holds the title. Since the layout is installed on the frame, the caller can
// get the frame again with body->parentWidget().
QFrame *card(const QString &title, QWidget *parent, QVBoxLayout **body) {
    auto *frame = new QFrame(parent);
    theme_roles::setRole(frame, "card");
    frame->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(heading(title, frame, 17));
    *body = layout;
    return frame;
}

// An empty path, a file that cannot be opened and an empty file give the same empty array, so
// callers cannot tell them apart.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The name of a choice index: 0 "left", 1 "right", 2 "center".
QString alignmentText(int index) {
    // value() gives an empty string for an index outside 0 to 2, where operator[] would read out
    // of bounds.
    return FormScreen::alignmentNames().value(index).toLower();
}

// The reverse of alignmentText(). The comparison is exact and in lower case; other text, the empty
// string included, falls back to 0, the left choice.
int choiceOf(const QString &text) {
    if (text == QLatin1String("right"))
        return 1;
    if (text == QLatin1String("center"))
        return 2;
    return 0;
}

} // namespace

// The order is a contract: a name's position is the choice index that choiceOf() returns and that
// the tick boxes are built with. alignmentText() derives the stored words from these names, so
// changing one changes what is saved.
QStringList FormScreen::alignmentNames() {
    return {QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Center")};
}

FormScreen::FormScreen(PdfGenBloc *preview, ApiServices &api, const LocalDatas &local, DioServices &dio,
                       QWidget *parent)
    : QWidget(parent), mApi(api), mLocal(local), mDio(dio), mPreview(preview),
      mPicker(new FilePickerServices) {
    setObjectName(QStringLiteral("printForm"));
    // mFontStyles, not the combo boxes, is what save() sends. This start value stays until a style
    // is picked or setStyle() runs, so it also covers a first load that brings no settings.
    mFontStyles.fill(QStringLiteral("Roboto Condensed"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("printFormContent"));
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(16);

    // Header.
    QVBoxLayout *headerBody = nullptr;
    column->addWidget(card(QStringLiteral("Header Configuration"), content, &headerBody));
    // The card's frame is the parent for the widgets of this section, reached through the layout
    // because card() returned it straight into addWidget().
    QWidget *headerCard = headerBody->parentWidget();
    auto infoLine = [&](const QString &text) {
        auto *row = new QHBoxLayout;
        auto *icon = new QLabel(headerCard);
        icon->setPixmap(icons::pixmap(icons::IconName::Notes, theme_roles::color(theme_roles::Color::Primary),
                                      QSize(18, 18)));
        row->addWidget(icon);
        row->addWidget(heading(text, headerCard, 15), 1);
        headerBody->addLayout(row);
    };
    infoLine(QStringLiteral("Company Information"));
    mCompany = new DecoratedTextField({.label = QStringLiteral("Company Name"),
                                       .hint = QStringLiteral("Enter company name"),
                                       .validator = [](const QString &t) -> std::optional<QString> {
                                           return t.isEmpty() ? std::optional<QString>(
                                                                    QStringLiteral("Provide Company Name"))
                                                              : std::nullopt;
                                       }},
                                      headerCard);
    mCompany->setObjectName(QStringLiteral("companyName"));
    headerBody->addWidget(mCompany);
    auto *companyRow = new QHBoxLayout;
    companyRow->addWidget(formField(company), 1);
    companyRow->addWidget(dropDownField(company), 1);
    headerBody->addLayout(companyRow);
    infoLine(QStringLiteral("Practice Information"));
    mPractice = new DecoratedTextField({.label = QStringLiteral("Practice Name"),
                                        .hint = QStringLiteral("Enter Practice name"),
                                        .validator = [](const QString &t) -> std::optional<QString> {
                                            return t.isEmpty() ? std::optional<QString>(
                                                                     QStringLiteral("Provide Practice Name"))
                                                               : std::nullopt;
                                        }},
                                       headerCard);
    mPractice->setObjectName(QStringLiteral("practiceName"));
    headerBody->addWidget(mPractice);
    auto *practiceRow = new QHBoxLayout;
    practiceRow->addWidget(formField(practice), 1);
    practiceRow->addWidget(dropDownField(practice), 1);
    headerBody->addLayout(practiceRow);
    headerBody->addWidget(heading(QStringLiteral("Header Alignment"), headerCard, 14));
    headerBody->addWidget(alignmentRow(mHeaderChoices, &mHeaderChoice, &mHeaderAlignment));

    // Logos.
    QVBoxLayout *logoBody = nullptr;
    column->addWidget(card(QStringLiteral("Logo Configuration"), content, &logoBody));
    auto *logoRow = new QHBoxLayout;
    for (const bool header : {true, false}) {
        auto *box = new QVBoxLayout;
        box->addWidget(heading(header ? QStringLiteral("Header Logo") : QStringLiteral("Footer Logo"),
                               logoBody->parentWidget(), 14));
        box->addWidget(imageInputWidget(header));
        box->addStretch(1);
        logoRow->addLayout(box);
    }
    logoRow->addStretch(1);
    logoBody->addLayout(logoRow);

    // Footer.
    QVBoxLayout *footerBody = nullptr;
    column->addWidget(card(QStringLiteral("Footer Configuration"), content, &footerBody));
    mFooter = new DecoratedTextField(
        {.label = QStringLiteral("Footer Content"),
         .hint = QStringLiteral("Enter Footer Content"),
         .maxLines = 4,
         .validator = [](const QString &t) -> std::optional<QString> {
             return t.isEmpty() ? std::optional<QString>(QStringLiteral("Content Required")) : std::nullopt;
         }},
        footerBody->parentWidget());
    mFooter->setObjectName(QStringLiteral("footerContent"));
    footerBody->addWidget(mFooter);
    auto *footerRow = new QHBoxLayout;
    footerRow->addWidget(formField(footer), 1);
    footerRow->addWidget(dropDownField(footer), 1);
    footerBody->addLayout(footerRow);
    footerBody->addWidget(heading(QStringLiteral("Footer Alignment"), footerBody->parentWidget(), 14));
    footerBody->addWidget(alignmentRow(mFooterChoices, &mFooterChoice, &mFooterAlignment));

    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    // The icon stands beside the word, inside the content: a button's own icon is centred under it.
    auto *saveFace = new QWidget;
    auto *saveFaceRow = new QHBoxLayout(saveFace);
    saveFaceRow->setContentsMargins(0, 0, 0, 0);
    saveFaceRow->setSpacing(8);
    auto *saveIcon = new QLabel(saveFace);
    saveIcon->setObjectName(QStringLiteral("icon"));
    saveIcon->setPixmap(icons::pixmap(icons::IconName::Save, Qt::white, QSize(18, 18)));
    saveFaceRow->addWidget(saveIcon);
    auto *saveText = widgets::plainLabel(QStringLiteral("SAVE"), saveFace);
    saveText->setObjectName(QStringLiteral("text"));
    saveText->setFont(theme_roles::font(14, QFont::Medium));
    theme_roles::setRole(saveText, "lightText");
    saveFaceRow->addWidget(saveText);
    auto *saveButton = new GradientButton(
        saveFace, [this] { detached(save(QPointer<FormScreen>(this)), "print settings save"); },
        QMargins(28, 10, 28, 10), content);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    mSave = saveButton->button();
    saveRow->addWidget(saveButton);
    column->addLayout(saveRow);
    column->addStretch(1);

    // The tiles get their size first, because refreshLogos() scales each picture to the room
    // inside its tile.
    sizeLogoInputs();
    refreshLogos();
    // This has to come last: a QCoro task starts running at the call and goes on until its first
    // real wait, so the fields, boxes and logo inputs that load() touches must already exist.
    detached(load(QPointer<FormScreen>(this)), "print settings load");
}

// Sets both logo tiles to a size derived from a percentage of the width. The pictures are drawn
// again only when a tile really changed size, since refreshLogos() reads and decodes the logo
// files each time.
void FormScreen::sizeLogoInputs() {
    const int width = sizes::px(sizes::widthPercent(18, this), 1);
    const int height = sizes::px(sizes::widthPercent(15, this), 1);
    bool changed = false;
    for (QWidget *input : {mHeaderInput, mFooterInput}) {
        if (input && input->size() != QSize(width, height)) {
            input->setFixedSize(width, height);
            changed = true;
        }
    }
    if (changed)
        refreshLogos();
}

// The tiles have a fixed size that no layout adjusts, so it is worked out again here and on each
// resize.
void FormScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    sizeLogoInputs();
}

void FormScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    sizeLogoInputs();
}

FormScreen::~FormScreen() {
    // The picker is created in the constructor without a parent, so Qt's object tree does not free
    // it.
    delete mPicker;
}

// Creates the size field for one of the three sections and registers it in mSizes, where load(),
// save() and snapshot() find it. It must therefore run for all three sections before load()
// starts.
QWidget *FormScreen::formField(int which) {
    auto *field = new DecoratedTextField(
        {.label = QStringLiteral("Font Size"), .hint = QStringLiteral("Font Size"), .validator = sizeProblem},
        this);
    field->setObjectName(QStringLiteral("fontSize%1").arg(which));
    if (QLineEdit *line = field->lineEdit()) {
        // Digits only, at most two of them.
        line->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), line));
        // QLineEdit applies a validator to typing but does not refuse text given to setText(),
        // while the maximum length cuts both. The 12 to 22 range is checked separately, by
        // sizeProblem.
        line->setMaxLength(2);
    }
    mSizes[which] = field;
    return field;
}

// Builds the style list for one section and registers it in mStyles. Each item carries its name as
// data too, because setStyle() looks a style up by data.
QWidget *FormScreen::dropDownField(int which) {
    auto *holder = new QWidget(this);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(heading(QStringLiteral("Font Style"), holder, 13, false));
    auto *box = new QComboBox(holder);
    box->setObjectName(QStringLiteral("fontStyle%1").arg(which));
    box->setMaxVisibleItems(6); // a menu about 200 high
    const QStringList installed = QFontDatabase::families();
    for (const QString &name : common_print_settings_screen::styleNames()) {
        box->addItem(name, name);
        // Each name in its own face where the machine has it, else in the plain text style.
        if (installed.contains(name, Qt::CaseInsensitive))
            box->setItemData(box->count() - 1, QFont(name), Qt::FontRole);
    }
    box->setCurrentIndex(0);
    // activated is emitted for a user's choice and not for setCurrentIndex(), so selecting an item
    // from code does not write to mFontStyles. With currentIndexChanged, filling the box would
    // overwrite the stored style.
    connect(box, &QComboBox::activated, this,
            [this, which, box](int index) { mFontStyles[which] = box->itemData(index).toString(); });
    layout->addWidget(box);
    mStyles[which] = box;
    return holder;
}

// Sets the value that is sent and the item that is shown, for load() and restore(). A name not yet
// in the list is added once; the next call with the same name finds it, so the list gets no
// duplicates.
void FormScreen::setStyle(int which, const QString &style) {
    mFontStyles[which] = style;
    QComboBox *box = mStyles[which];
    int index = box->findData(style);
    if (index < 0) {
        // A stored name outside the list stays as it is and goes back unchanged.
        box->addItem(style, style);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

// Builds three tick boxes that act as one exclusive choice. The click handlers keep the references
// and pointers passed in, so these must be members that live as long as the form, not locals of
// the caller.
QWidget *FormScreen::alignmentRow(std::array<QCheckBox *, 3> &boxes, int *choice,
                                  std::optional<QString> *text) {
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const QStringList names = alignmentNames();
    for (int i = 0; i < 3; ++i) {
        auto *box = new QCheckBox(widgets::buttonText(names[i]), row);
        box->setObjectName(QStringLiteral("align") + names[i]);
        box->setFixedWidth(110);
        box->setChecked(i == *choice);
        connect(box, &QCheckBox::clicked, this,
                [this, &boxes, choice, text, i](bool) { setChoice(boxes, choice, text, i, true); });
        layout->addWidget(box);
        boxes[i] = box;
    }
    layout->addStretch(1);
    return row;
}

// Moves the tick to index, for a click or for a value from load() or restore(). With fromUser
// false the alignment text is left alone: a stored "justify" ticks Left, because choiceOf() gives
// 0, yet "justify" stays the text and is sent back unchanged.
void FormScreen::setChoice(std::array<QCheckBox *, 3> &boxes, int *choice, std::optional<QString> *text,
                           int index, bool fromUser) {
    // Unticking the ticked choice changes nothing: exactly one stays ticked.
    if (!fromUser || index != *choice) {
        *choice = index;
        if (fromUser)
            *text = alignmentText(index);
    }
    // A clicked box has already toggled itself, so all three are set again, which ticks the
    // current choice once more if it was just unticked. setChecked() does not emit clicked, so
    // this does not call itself.
    for (int i = 0; i < 3; ++i)
        boxes[i]->setChecked(i == *choice);
}

// Builds a tile with two stacked pages: index 0 offers the upload, index 1 shows the picture with
// its delete button. refreshLogos() switches by these indexes and finds the label by the name
// "logoImage", so page order and name must stay as they are.
QWidget *FormScreen::imageInputWidget(bool header) {
    auto *input = new QFrame(this);
    input->setObjectName(header ? QStringLiteral("headerLogoInput") : QStringLiteral("footerLogoInput"));
    theme_roles::setRole(input, "card");
    input->setFrameShape(QFrame::StyledPanel);
    auto *stack = new QStackedLayout(input);

    auto *tile = new QPushButton(input);
    tile->setObjectName(QStringLiteral("uploadTile"));
    tile->setFlat(true);
    tile->setCursor(Qt::PointingHandCursor);
    auto *tileLayout = new QVBoxLayout(tile);
    auto *icon = new QLabel(tile);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(icons::pixmap(icons::IconName::Upload, theme_roles::color(theme_roles::Color::Primary),
                                  QSize(36, 36)));
    tileLayout->addStretch(1);
    tileLayout->addWidget(icon);
    auto *caption = heading(
        header ? QStringLiteral("Upload Header Logo") : QStringLiteral("Upload Footer Logo"), tile, 14);
    caption->setAlignment(Qt::AlignCenter);
    // Inside a button the labels would take the button's text colour of the theme they were built
    // in; by role they follow a switch.
    theme_roles::setRole(caption, "text");
    tileLayout->addWidget(caption);
    auto *hint = heading(QStringLiteral("PNG, JPG up to 5MB"), tile, 12, false);
    hint->setAlignment(Qt::AlignCenter);
    theme_roles::setRole(hint, "secondaryText");
    tileLayout->addWidget(hint);
    tileLayout->addStretch(1);
    connect(tile, &QPushButton::clicked, this,
            [this, header] { detached(pick(QPointer<FormScreen>(this), header), "logo pick"); });
    stack->addWidget(tile);

    auto *shown = new QWidget(input);
    auto *grid = new QGridLayout(shown);
    grid->setContentsMargins(6, 6, 6, 6);
    auto *image = new QLabel(shown);
    image->setObjectName(QStringLiteral("logoImage"));
    image->setAlignment(Qt::AlignCenter);
    grid->addWidget(image, 0, 0);
    auto *remove = new QToolButton(shown);
    remove->setObjectName(QStringLiteral("deleteLogo"));
    remove->setIcon(icons::icon(icons::IconName::Delete, theme_roles::color(theme_roles::Color::Error),
                                QSize(20, 20), this));
    remove->setIconSize(QSize(20, 20));
    remove->setToolTip(QStringLiteral("Remove"));
    connect(remove, &QToolButton::clicked, this, [this, header] { clearLogo(header); });
    // Shares cell 0, 0 with the picture, so the button lies over its top right corner. It was
    // created after the label and therefore stacks above it and gets the clicks.
    grid->addWidget(remove, 0, 0, Qt::AlignTop | Qt::AlignRight);
    stack->addWidget(shown);

    (header ? mHeaderInput : mFooterInput) = input;
    return input;
}

// Brings both tiles in line with mHeaderLogo and mFooterLogo, and has to be called after either
// path changes. Both inputs must exist by then.
void FormScreen::refreshLogos() {
    for (const bool header : {true, false}) {
        QWidget *input = header ? mHeaderInput : mFooterInput;
        const QString path = header ? mHeaderLogo : mFooterLogo;
        // The cast is unchecked and holds because imageInputWidget() installs a QStackedLayout on
        // the frame.
        auto *stack = static_cast<QStackedLayout *>(input->layout());
        QPixmap pixmap;
        if (!path.isEmpty())
            pixmap = QPixmap::fromImage(picture_reader::read(fileBytes(path), PrintHelper::logoPixels));
        // With no path, or a picture that could not be read, the tile goes back to the upload
        // page. The path itself is not cleared here.
        if (pixmap.isNull()) {
            stack->setCurrentIndex(0);
            continue;
        }
        auto *image = input->findChild<QLabel *>(QStringLiteral("logoImage"));
        // The room inside the frame and both layouts around the picture: a larger pixmap would be
        // cut at its edges, not shrunk.
        const QMargins around = stack->contentsMargins() + image->parentWidget()->layout()->contentsMargins();
        const QSize room = input->contentsRect().marginsRemoved(around).size();
        // Keeps the proportions, so one side may stay short of the room: a 400 by 100 picture in a
        // room of 200 by 150 becomes 200 by 50.
        image->setPixmap(pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        stack->setCurrentIndex(1);
    }
}

// Forgets the path only; the file stays on disk, and the service learns of it with the next save.
// Without a footer logo that save sends has_footer as "0", while without a header logo save()
// refuses to send.
void FormScreen::clearLogo(bool header) {
    (header ? mHeaderLogo : mFooterLogo).clear();
    refreshLogos();
}

// Tells whether the file is within the limit and shows the message itself when it is not. A file
// of exactly maxLogoBytes passes. A missing file has size 0 and passes as well, so this check
// alone does not prove that there is a picture.
bool FormScreen::fileSize(const QString &path) {
    const qint64 size = QFileInfo(path).size();
    if (size > maxLogoBytes) {
        ContextExtension::toSnack(this, QStringLiteral("Image size is greater than 5 mb"));
        qCInfo(klvrDev) << "Image size is greater than 5 mb";
        return false;
    }
    return true;
}

QCoro::Task<> FormScreen::pickLogo(bool header) {
    co_await pick(QPointer<FormScreen>(this), header);
}

// Lets the user choose a logo and takes it only after the size and picture checks. A refused file
// leaves the earlier logo in place. The form is tested before the result, because it may have been
// closed while the picker was open.
QCoro::Task<> FormScreen::pick(QPointer<FormScreen> self, bool header) {
    const std::optional<FilePickResult> picked = co_await self->mPicker->selectFiles(false);
    if (!self || !picked)
        co_return;
    if (self->fileSize(picked->path())) {
        // A logo the preview and the printed note could not draw is refused before it is sent.
        const picture_reader::Bounds bounds{PrintHelper::logoPixels, maxLogoBytes};
        // A picture that is taken is remembered by its path, not its bytes: refreshLogos() and
        // askPreview() read the file again, so it has to stay where it is.
        const picture_reader::Picked picture = picture_reader::readPicked(picked->path(), bounds);
        if (picture.taken())
            (header ? self->mHeaderLogo : self->mFooterLogo) = picked->path();
        else
            ContextExtension::toSnack(self, picture_reader::refusalText(picture, bounds));
    }
    self->refreshLogos();
}

QCoro::Task<> FormScreen::updateFecthedData() {
    co_await load(QPointer<FormScreen>(this));
}

QCoro::Task<> FormScreen::doSave() {
    co_await save(QPointer<FormScreen>(this));
}

// Reads the stored settings and fills the form in stages: the record, then the header logo, then
// the footer logo, then the texts. self is tested after every wait, since each one can outlive the
// form.
QCoro::Task<> FormScreen::load(QPointer<FormScreen> self) {
    // These references are taken before the first wait, so that the message after it can be shown
    // even if the form is gone. The objects behind them must outlive the form.
    ApiServices &api = self->mApi;
    const LocalDatas &local = self->mLocal;
    DioServices &dio = self->mDio;
    // Stays set until the end of load(). The early returns below happen only when the form no
    // longer exists, so none of them leaves a living form marked as loading.
    self->mLoading = true;
    self->mReadBack = false;
    // Logos downloaded again under the same names must be read anew.
    QPixmapCache::clear();
    const ApiResult<PdfPreference> stored = co_await api.getPrintSettings();
    outcome_messages::show(local, stored);
    std::optional<PdfPreference> settings = stored.value;
    if (!self)
        co_return;
    // This happens even when no settings came back: the sizes then read 12, while names, styles,
    // alignments and logos keep what the form held before.
    for (DecoratedTextField *field : self->mSizes)
        field->setText(QStringLiteral("12"));
    bool stopped = false;
    if (settings) {
        // The old logos go before the downloads start, so a download that fails cannot leave an
        // earlier logo looking like the stored one.
        self->mHeaderLogo.clear();
        self->mFooterLogo.clear();
        self->refreshLogos();
        QString headerPath;
        QString footerPath;
        // A stored logo that cannot be drawn counts as one that could not be had: the form would
        // show no logo and yet send it again, and the preview would never come.
        bool undrawable = false;
        // Returns the answer and also records it in undrawable, which is read after the try block.
        // A failed check is followed by a throw, so the footer's check cannot overwrite a header
        // failure.
        const auto drawable = [&undrawable](const QString &path) {
            undrawable =
                !picture_reader::readPicked(path, {PrintHelper::logoPixels, PrintHelper::logoCap}).taken();
            return !undrawable;
        };
        // Each problem with a logo becomes an exception, so one handler sets stopped and skips the
        // remaining steps. The header comes first: if the footer then fails, the header logo is
        // already in place and stays shown.
        try {
            if (!PrintHelper::isFetchable(settings->header_logo))
                throw std::runtime_error("the header logo has no address to fetch");
            headerPath = co_await dio.downloadFile(settings->header_logo, QStringLiteral("pdf_header"),
                                                   PrintHelper::logoCap);
            if (!self)
                co_return;
            if (!drawable(headerPath))
                throw std::runtime_error("the stored header logo cannot be drawn");
            self->mHeaderLogo = headerPath;
            self->refreshLogos();
            // The footer logo is optional, so an absent or empty address is skipped and does not
            // count as a failure, unlike an empty header address that cannot be fetched.
            if (settings->footer_logo && !settings->footer_logo->isEmpty()) {
                if (!PrintHelper::isFetchable(*settings->footer_logo))
                    throw std::runtime_error("the footer logo has no address to fetch");
                footerPath = co_await dio.downloadFile(*settings->footer_logo, QStringLiteral("pdf_footer"),
                                                       PrintHelper::logoCap);
                if (!self)
                    co_return;
                if (!drawable(footerPath))
                    throw std::runtime_error("the stored footer logo cannot be drawn");
                self->mFooterLogo = footerPath;
                self->refreshLogos();
            }
        } catch (const std::exception &e) {
            qCInfo(klvrDev) << "print logo not loaded:" << e.what();
            stopped = true;
        }
        if (!self)
            co_return;
        // Only a logo that arrived but cannot be drawn gets this message; the other failures
        // caught above are just logged here.
        if (undrawable)
            ContextExtension::toSnack(self, undrawableLogoText);
        // The texts are taken over only when the logos came too. After a failed logo the names,
        // styles and alignments stay as they were, and mReadBack stays false.
        if (!stopped) {
            self->mSizes[company]->setText(settings->company_font_size);
            self->mSizes[practice]->setText(settings->practice_font_size);
            self->mSizes[footer]->setText(settings->footer_font_size);
            self->mCompany->setText(settings->company_name);
            self->mPractice->setText(settings->practice_name);
            self->mFooter->setText(settings->footer_content);
            self->mHeaderAlignment = settings->header_alignment;
            self->mFooterAlignment = settings->footer_alignment;
            self->mHeaderChoice = choiceOf(settings->header_alignment);
            self->mFooterChoice = choiceOf(settings->footer_alignment);
            // Passing false ticks the box without replacing the alignment text that was just read.
            self->setChoice(self->mHeaderChoices, &self->mHeaderChoice, &self->mHeaderAlignment,
                            self->mHeaderChoice, false);
            self->setChoice(self->mFooterChoices, &self->mFooterChoice, &self->mFooterAlignment,
                            self->mFooterChoice, false);
            self->setStyle(company, settings->company_font_style);
            self->setStyle(footer, settings->footer_font_style);
            self->setStyle(practice, settings->practice_font_style);
        }
    }
    // True only when the record and its logos were all taken over. judgeReadBack() relies on it,
    // so that leftover form content is not mistaken for the service's answer.
    self->mReadBack = settings && !stopped;
    if (!stopped) {
        // These copies feed askPreview(), which does not read the text fields. The preview
        // therefore shows the last loaded, saved or restored texts and does not follow typing.
        self->mCompanyText = self->mCompany->text();
        self->mPracticeText = self->mPractice->text();
        self->mFooterText = self->mFooter->text();
        for (int i = 0; i < 3; ++i)
            self->mFontSizes[i] = PrintHelper::readFontSize(self->mSizes[i]->text());
        if (!self->mHeaderLogo.isEmpty())
            self->askPreview();
    }
    self->mLoading = false;
    // Taken after the last field is filled, so mLoaded describes the form exactly as load() left
    // it. The signal comes after this, when listeners find the flags and the snapshot up to date.
    self->mLoaded = self->snapshot();
    Q_EMIT self->loaded();
}

// Positions are fixed: 0 to 2 company, practice and footer texts, 3 to 5 sizes, 6 to 8 styles, 9
// and 10 header and footer alignment, 11 and 12 header and footer logo paths. A null field still
// adds an empty string, which keeps the later positions right. An alignment that is not set looks
// the same as an empty one.
QStringList FormScreen::snapshot() const {
    QStringList out;
    for (const DecoratedTextField *field : {mCompany, mPractice, mFooter, mSizes[0], mSizes[1], mSizes[2]})
        out << (field ? field->text() : QString());
    for (const QString &style : mFontStyles)
        out << style;
    out << mHeaderAlignment.value_or(QString()) << mFooterAlignment.value_or(QString()) << mHeaderLogo
        << mFooterLogo;
    return out;
}

// Starts a save and returns a task that yields its outcome. The signal is connected before save()
// starts, because save() runs at once up to its first wait. By then it has either set mSending or
// returned early, which is how a refusal is recognised below.
QCoro::Task<bool> FormScreen::saveUnsaved() {
    const unsaved_work::PendingSave pending(this);
    connect(
        this, &FormScreen::saved, this, [pending](bool ok) { pending.finish(ok); }, Qt::SingleShotConnection);
    detached(save(QPointer<FormScreen>(this)), "print settings save");
    // Refused before sending (a field, the missing header logo): the form says why and stays.
    if (!mSending)
        pending.finish(false);
    return pending.outcome();
}

// The snapshot comes first, so the form already matches mLoaded while the reload is still waiting.
// load() then replaces the typed values and takes a snapshot of its own.
void FormScreen::discardUnsaved() {
    mLoaded = snapshot();
    detached(load(QPointer<FormScreen>(this)), "print settings reload");
}

// Sends the current values to the preview, if there is one. Texts and sizes come from the stored
// copies, so a caller must refresh those first; both callers do, and both ask only when a header
// logo is set.
void FormScreen::askPreview() {
    if (!mPreview)
        return;
    PdfGenBloc::PdfGenPDF values;
    values.headerLogo = fileBytes(mHeaderLogo);
    // Left unset without a footer logo, so that the preview can tell "none" from a file that gave
    // no bytes.
    if (!mFooterLogo.isEmpty())
        values.footerLogo = fileBytes(mFooterLogo);
    values.headerAlignment = mHeaderAlignment;
    values.footerAlignment = mFooterAlignment;
    values.companyName = mCompanyText;
    values.practiceName = mPracticeText;
    values.footerContent = mFooterText;
    values.companyFontSize = mFontSizes[company];
    values.practiceFontSize = mFontSizes[practice];
    values.footerFontSize = mFontSizes[footer];
    values.companyFontStyle = mFontStyles[company];
    values.practiceFontStyle = mFontStyles[practice];
    values.footerFontStyle = mFontStyles[footer];
    mPreview->add(values);
}

// Checks the form, sends it, reads it back and decides from both answers. Nothing is waited for
// until the checks have passed, so a refusal returns with mSending still false, which
// saveUnsaved() depends on.
QCoro::Task<> FormScreen::save(QPointer<FormScreen> self) {
    ApiServices &api = self->mApi;
    bool valid = true;
    // validate() stands on the left of && on purpose: every field is checked and can show its own
    // message. The other way round, the loop would stop checking after the first wrong field.
    for (DecoratedTextField *field :
         {self->mCompany, self->mPractice, self->mFooter, self->mSizes[0], self->mSizes[1], self->mSizes[2]})
        valid = field->validate() && valid;
    if (!valid)
        co_return;
    for (int i = 0; i < 3; ++i)
        self->mFontSizes[i] = PrintHelper::readFontSize(self->mSizes[i]->text());
    self->mCompanyText = self->mCompany->text();
    self->mPracticeText = self->mPractice->text();
    self->mFooterText = self->mFooter->text();
    if (self->mHeaderLogo.isEmpty()) {
        ContextExtension::toSnack(self, QStringLiteral("Header logo is mandatory"));
        co_return;
    }
    PdfPreference preference;
    preference.provider_id = QString();
    preference.provider_signature = Json("");
    preference.company_name = self->mCompanyText;
    preference.practice_name = self->mPracticeText;
    preference.footer_content = self->mFooterText;
    // The sizes go out as the text in the fields; the converted numbers in mFontSizes serve the
    // preview.
    preference.company_font_size = self->mSizes[company]->text();
    preference.practice_font_size = self->mSizes[practice]->text();
    preference.footer_font_size = self->mSizes[footer]->text();
    preference.company_font_style = self->mFontStyles[company];
    preference.practice_font_style = self->mFontStyles[practice];
    preference.footer_font_style = self->mFontStyles[footer];
    // An alignment that was not set is sent as "left". comparable() makes the same replacement,
    // otherwise the value read back would look different from the one typed.
    preference.header_alignment = self->mHeaderAlignment.value_or(QStringLiteral("left"));
    preference.footer_alignment = self->mFooterAlignment.value_or(QStringLiteral("left"));
    // The logo entries stay empty in the record, because the files go along as separate arguments
    // of savePrintSettings().
    preference.header_logo = QString();
    preference.footer_logo = QString();
    const bool withFooter = !self->mFooterLogo.isEmpty();
    preference.has_footer = withFooter ? QStringLiteral("1") : QStringLiteral("0");
    const std::optional<QString> footerPath =
        withFooter ? std::optional<QString>(self->mFooterLogo) : std::nullopt;
    // What is sent, to compare with what is read back and to put back when that differs.
    const QStringList typed = self->snapshot();
    // Kept apart from the snapshot, which turns an unset alignment into an empty string. With
    // these, restore() can put "not set" back as it was.
    const std::optional<QString> typedHeader = self->mHeaderAlignment;
    const std::optional<QString> typedFooter = self->mFooterAlignment;
    // What the service took goes no second time: SAVE reads the settings back for it.
    const bool lookingAgain = self->holdsSent();
    self->mSending = true;
    bool ok = true;
    if (!lookingAgain) {
        ok = (co_await api.savePrintSettings(preference, self->mHeaderLogo, footerPath)).accepted();
        // The next print reads its logos anew: the saved ones may sit at the addresses of the old.
        PrintHelper::forgetLogos();
        if (!self)
            co_return;
    }
    // Read back whatever the answer: a service that kept them before it failed shows them.
    co_await load(self);
    if (!self)
        co_return;
    self->mSending = false;
    // Must come before restore(), because the judgement reads the form as load() has just filled
    // it.
    const shown_back::Outcome outcome = self->judgeReadBack(typed);
    if (outcome == shown_back::Outcome::Shown) {
        // Settings that are shown count as saved even if the send reported a failure. Nothing is
        // pending any more, so a later SAVE sends again.
        self->mSent.reset();
        Q_EMIT self->saved(true);
        ContextExtension::toSnack(self, QStringLiteral("Saved"));
        co_return;
    }
    // What the provider typed stays in the form: for another try when refused, else until the
    // settings read back show it.
    self->restore(typed, typedHeader, typedFooter);
    if (!ok) {
        // With mSent empty, holdsSent() is false and the next SAVE sends the settings again
        // instead of only reading them back.
        self->mSent.reset();
        Q_EMIT self->saved(false);
        ContextExtension::toSnack(self, saveFailedText);
        co_return;
    }
    // Taken after restore(), so it holds the typed values. As long as the form still equals it,
    // SAVE only reads back; a single edit makes the two differ and the next SAVE sends.
    self->mSent = self->snapshot();
    Q_EMIT self->saved(true);
    // A read back that failed has said so itself.
    if (outcome == shown_back::Outcome::NotShown)
        ContextExtension::toSnack(self, notShownText);
}

namespace {
// A snapshot's names, sizes, faces and alignments as a reader compares them: without outer blanks,
// an alignment not given being the left one that is sent for it.
QStringList comparable(const QStringList &snapshot) {
    // Stops before the logo paths at 11 and 12: a picked file and its downloaded copy have
    // different paths even when the picture is the same. For the rest, "Clinic " equals "Clinic",
    // and an empty entry at 9 or 10 equals "left".
    QStringList out;
    for (int i = 0; i < 11 && i < snapshot.size(); ++i) {
        const QString value = snapshot.at(i).trimmed();
        out << (i >= 9 && value.isEmpty() ? QStringLiteral("left") : value);
    }
    return out;
}
} // namespace

// Compares the typed snapshot with the form as load() left it, so it is meaningful only between
// load() and restore(). Logos are compared by presence, not by content.
shown_back::Outcome FormScreen::judgeReadBack(const QStringList &typed) const {
    // One record read back: the texts, then whether each logo is there.
    const auto logos = [](bool header, bool footer) {
        return QStringList{header ? QStringLiteral("header") : QString(),
                           footer ? QStringLiteral("footer") : QString()};
    };
    shown_back::Awaited awaited;
    // The header logo is always expected, because save() refuses to send without one; the footer
    // logo only if the typed snapshot has a path at 12. A missing logo is an empty string, so both
    // lists keep the same length.
    awaited.texts = comparable(typed) + logos(true, !typed.value(12).isEmpty());
    shown_back::Listing listing;
    // After a failed read the listing keeps its default state, and the form's content is not
    // offered as an answer.
    if (mReadBack)
        listing = shown_back::Listing::whole({shown_back::Row{
            QStringLiteral("settings"),
            comparable(snapshot()) + logos(!mHeaderLogo.isEmpty(), !mFooterLogo.isEmpty())}});
    return shown_back::judge(awaited, listing);
}

bool FormScreen::holdsSent() const {
    return mSent && snapshot() == *mSent;
}

// Puts the typed values back over those load() brought, reading the snapshot by position. mLoaded
// is not touched, so it still describes what load() left and the form can differ from it.
void FormScreen::restore(const QStringList &typed, const std::optional<QString> &headerAlignment,
                         const std::optional<QString> &footerAlignment) {
    const std::array<DecoratedTextField *, 6> fields{mCompany,  mPractice, mFooter,
                                                     mSizes[0], mSizes[1], mSizes[2]};
    for (int i = 0; i < 6; ++i)
        fields[i]->setText(typed.value(i));
    for (int i = 0; i < 3; ++i)
        setStyle(i, typed.value(6 + i));
    // The texts are set directly and the ticks follow with fromUser false, so an unset alignment
    // stays unset while Left is ticked.
    mHeaderAlignment = headerAlignment;
    mFooterAlignment = footerAlignment;
    setChoice(mHeaderChoices, &mHeaderChoice, &mHeaderAlignment,
              choiceOf(headerAlignment.value_or(QString())), false);
    setChoice(mFooterChoices, &mFooterChoice, &mFooterAlignment,
              choiceOf(footerAlignment.value_or(QString())), false);
    mHeaderLogo = typed.value(11);
    mFooterLogo = typed.value(12);
    refreshLogos();
    // load() filled these copies with the values read back, so they are taken again from the
    // restored fields. Otherwise the preview asked for below would mix old texts with the typed
    // styles and logos.
    mCompanyText = mCompany->text();
    mPracticeText = mPractice->text();
    mFooterText = mFooter->text();
    for (int i = 0; i < 3; ++i)
        mFontSizes[i] = PrintHelper::readFontSize(mSizes[i]->text());
    if (!mHeaderLogo.isEmpty())
        askPreview();
}
