/*
 * Shows receipts in a searchable table and opens the invoice of a chosen row in the browser.
 * Construction and search edits lead to a rebuild, which draws from the last reply held and then
 * requests the list again. The search text is not sent with the request; filtering happens here,
 * on the reply. Each draw also keeps the filtered list, which the row action reads later.
 */
#include "views/settings/receipt_screen.h"

#include "base/common/detached.h"
#include "services/server/api_services.h"
#include "state/common/outcome_messages.h"
#include "views/common/custom_web_view.h"
#include "views/common/icons.h"
#include "views/common/sizes.h"
#include "views/common/theme_roles.h"
#include "views/settings/settings_table.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

ReceiptScreen::ReceiptScreen(ApiServices &api, const LocalDatas &local, QWidget *parent)
    : QWidget(parent), mApi(api), mLocal(local) {
    setObjectName(QStringLiteral("receiptScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(60, 20, 60, 20);
    column->setSpacing(20);
    column->addSpacing(0);
    mSearch = new QLineEdit(this);
    mSearch->setObjectName(QStringLiteral("search"));
    mSearch->setPlaceholderText(QStringLiteral("Search Plans, Status"));
    mSearch->setFont(theme_roles::font(16, QFont::Bold));
    mSearch->addAction(icons::icon(icons::IconName::Search, icons::ThemeRole::Primary, QSize(20, 20), this),
                       QLineEdit::LeadingPosition);
    mSearch->setFixedWidth(sizes::px(sizes::widthPercent(50)));
    column->addWidget(mSearch);
    auto *card = new QFrame(this);
    theme_roles::setRole(card, "card");
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    mTable = new SettingsTable({{QStringLiteral("S No"), 60, 0, Qt::AlignCenter},
                                {QStringLiteral("Billed date"), 0, 3, Qt::AlignCenter},
                                {QStringLiteral("Next Due Date"), 0, 3, Qt::AlignCenter},
                                {QStringLiteral("Plan"), 0, 2, Qt::AlignCenter},
                                {QStringLiteral("Status"), 100, 0, Qt::AlignCenter},
                                {QStringLiteral("Amount"), 0, 1, Qt::AlignCenter}},
                               {icons::IconName::Notes}, QStringLiteral("No Receipts!"), card);
    mTable->setActionsTitle(QStringLiteral("PDF"));
    mTable->onAction = [this](int row, int) { openInvoice(row); };
    cardColumn->addWidget(mTable);
    column->addWidget(card, 1);

    connect(mSearch, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Stored at once, outside the debounced call, so a reply that lands in between is already
        // filtered by the newest text.
        searchText = text;
        debouncer.call([this] { rebuild(); });
    });
    rebuild();
}

// Matching is case-sensitive and looks at plan and status only: "paid" does not find a status
// "Paid". An empty text returns the whole list in its order.
QList<Receipt> ReceiptScreen::filtered(const QList<Receipt> &receipts, const QString &text) {
    if (text.isEmpty())
        return receipts;
    QList<Receipt> out;
    for (const Receipt &receipt : receipts)
        if (receipt.selected_plan.contains(text) || receipt.status.contains(text))
            out.append(receipt);
    return out;
}

void ReceiptScreen::rebuild() {
    // With two rebuilds under way holding tickets 1 and 2, mLatest is 2, so reply 1 is dropped
    // even if it arrives last.
    const quint64 ticket = ++mLatest;
    render();
    detached(request(ticket), "receipts");
}

QCoro::Task<> ReceiptScreen::request(quint64 ticket) {
    const QPointer<ReceiptScreen> self(this);
    // Taken before the co_await, because the page may be destroyed while the request runs and its
    // members must not be read until self is checked.
    ApiServices &api = mApi;
    const LocalDatas &local = mLocal;
    QList<Receipt> receipts = outcome_messages::shown(local, co_await api.getReceipts());
    // Only the latest build's reply counts; one for a page that is gone is dropped.
    if (!self || ticket != self->mLatest)
        co_return;
    self->mReply = std::move(receipts);
    self->render();
}

void ReceiptScreen::render() {
    // The loader shows only while no reply is held; later rebuilds keep the old rows visible until
    // the new ones come.
    if (!mReply) {
        mTable->showLoader();
        return;
    }
    // Must be set together with the table's rows: openInvoice uses the row number as an index into
    // mShown, so row 0, numbered 1 on screen, is mShown[0].
    mShown = filtered(*mReply, searchText);
    QList<QStringList> rows;
    for (qsizetype i = 0; i < mShown.size(); ++i) {
        const Receipt &r = mShown[i];
        rows << QStringList{QString::number(i + 1), r.dispCreatDt, r.dispNextDue,
                            r.selected_plan,        r.status,      r.amount + QLatin1Char(' ') + r.currency};
    }
    mTable->setRows(rows);
}

void ReceiptScreen::openInvoice(int row) {
    if (row < 0 || row >= mShown.size())
        return;
    web_links::openInBrowser(this, QUrl(mShown[row].invoice_pdf_url.trimmed(), QUrl::StrictMode));
}
