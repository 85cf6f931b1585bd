/*
 * Turns edits to a set of controls into a search::Query and signals when it should run. The
 * constructor wires the controls that shape the query to changed(), which restarts a single-shot
 * timer; when it runs out, searchWanted goes out. The signal carries no data, so a receiver
 * fetches the search through query(). flush() and setSearch() skip the wait by stopping the timer
 * and emitting themselves. query() reads the widgets afresh on each call, so there is no second
 * copy of the search to keep in step.
 */
#include "app/SearchBar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

SearchBar::SearchBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SearchBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);

    auto* row = new QHBoxLayout;
    row->setSpacing(3);
    Text = new QLineEdit(this);
    Text->setObjectName(QStringLiteral("SearchText"));
    Text->setPlaceholderText(QStringLiteral("Search players, chat, maps, servers"));
    Text->setClearButtonEnabled(true);
    Text->setMaxLength(10000);
    FieldBox = new QComboBox(this);
    // field() casts the chosen index straight to search::Field, so a new or moved item needs the
    // same change in that enum.
    FieldBox->addItems({QStringLiteral("Any"), QStringLiteral("Player"), QStringLiteral("Chat"), QStringLiteral("Map"),
                        QStringLiteral("Server")});
    FieldBox->setToolTip(QStringLiteral("Where the text is looked for"));
    MoreButton = new QToolButton(this);
    MoreButton->setText(QStringLiteral("More"));
    MoreButton->setCheckable(true);
    MoreButton->setToolTip(QStringLiteral("Recording date and length"));
    row->addWidget(Text, 1);
    row->addWidget(FieldBox);
    row->addWidget(MoreButton);
    column->addLayout(row);

    MoreRow = new QWidget(this);
    auto* more = new QHBoxLayout(MoreRow);
    more->setContentsMargins(0, 0, 0, 0);
    more->setSpacing(3);
    // The starting dates are set before the signals are connected further down, so building the
    // bar starts no search.
    const QDate today = QDate::currentDate();
    SinceBox = new QCheckBox(QStringLiteral("From"), MoreRow);
    SinceDate = new QDateEdit(today.addYears(-1), MoreRow);
    UntilBox = new QCheckBox(QStringLiteral("to"), MoreRow);
    UntilDate = new QDateEdit(today, MoreRow);
    for (QDateEdit* d : {SinceDate, UntilDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    MinMinutes = new QSpinBox(MoreRow);
    MaxMinutes = new QSpinBox(MoreRow);
    for (QSpinBox* s : {MinMinutes, MaxMinutes}) {
        // The special text stands in for the range's minimum, so 0 reads "any", the value query()
        // takes as no limit.
        s->setRange(0, 24 * 60);
        s->setSpecialValueText(QStringLiteral("any"));
        s->setSuffix(QStringLiteral(" min"));
    }
    more->addWidget(SinceBox);
    more->addWidget(SinceDate);
    more->addWidget(UntilBox);
    more->addWidget(UntilDate);
    more->addSpacing(8);
    more->addWidget(new QLabel(QStringLiteral("Length"), MoreRow));
    more->addWidget(MinMinutes);
    more->addWidget(new QLabel(QStringLiteral("to"), MoreRow));
    more->addWidget(MaxMinutes);
    more->addStretch(1);
    // Starts hidden to agree with the unchecked MoreButton. Hiding the row later does not switch
    // its filters off: query() still reads them.
    MoreRow->hide();
    column->addWidget(MoreRow);

    Message = new QLabel(this);
    Message->setObjectName(QStringLiteral("SearchMessage"));
    // Plain text keeps a message that contains < or & from being shown as markup.
    Message->setTextFormat(Qt::PlainText);
    Message->setWordWrap(false);
    column->addWidget(Message);

    quiet_.setSingleShot(true);
    quiet_.setInterval(DebounceMs);
    connect(&quiet_, &QTimer::timeout, this, &SearchBar::searchWanted);
    connect(Text, &QLineEdit::textChanged, this, &SearchBar::changed);
    connect(FieldBox, &QComboBox::currentIndexChanged, this, &SearchBar::changed);
    connect(MoreButton, &QToolButton::toggled, MoreRow, &QWidget::setVisible);
    for (QCheckBox* b : {SinceBox, UntilBox})
        connect(b, &QCheckBox::toggled, this, &SearchBar::changed);
    for (QDateEdit* d : {SinceDate, UntilDate})
        connect(d, &QDateEdit::dateChanged, this, &SearchBar::changed);
    for (QSpinBox* s : {MinMinutes, MaxMinutes})
        connect(s, &QSpinBox::valueChanged, this, &SearchBar::changed);

    // Esc anywhere in the bar closes it (a calendar or a list open takes its own Esc first).
    auto* close = new QAction(this);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    // Esc counts only while the focus is in the bar or one of its children, so the rest of the
    // window keeps its own use of the key.
    close->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(close);
    connect(close, &QAction::triggered, this, &SearchBar::closeRequested);
    // Enter searches at once.
    connect(Text, &QLineEdit::returnPressed, this, &SearchBar::flush);
}

search::Field SearchBar::field() const
{
    // A combo box without a selection has index -1, which the clamp turns into 0, the first field.
    return static_cast<search::Field>(qBound(0, FieldBox->currentIndex(), int(search::Field::Server)));
}

search::Query SearchBar::query() const
{
    const QString text = Text->text().trimmed();
    // Blank text skips queryFor, so the date and length filters can make up a search on their own.
    search::Query q = text.isEmpty() ? search::Query{} : search::queryFor(text, field());
    if (SinceBox->isChecked())
        q.since = SinceDate->date().startOfDay().toSecsSinceEpoch();
    // The end of the day is its last millisecond, cut here to whole seconds. With the same date in
    // both boxes the range thus covers that one day, ordinarily 00:00:00 to 23:59:59.
    if (UntilBox->isChecked())
        q.until = UntilDate->date().endOfDay().toSecsSinceEpoch();
    // 5 minutes becomes 300000 ms; at 0 the query keeps its default bound.
    if (MinMinutes->value() > 0)
        q.minMs = std::int64_t(MinMinutes->value()) * 60000;
    if (MaxMinutes->value() > 0)
        q.maxMs = std::int64_t(MaxMinutes->value()) * 60000;
    return q;
}

void SearchBar::setSearch(const QString& text, search::Field field)
{
    {
        // Without the blockers both setters could call changed() and start the timer. The inner
        // scope ends them before searchWanted is emitted. The date and length filters stay as the
        // user left them.
        const QSignalBlocker a(Text), b(FieldBox);
        Text->setText(text);
        FieldBox->setCurrentIndex(int(field));
    }
    // Drops a wait begun by earlier typing, which would otherwise search a second time.
    quiet_.stop();
    emit searchWanted();
}

void SearchBar::setMessage(const QString& text) { Message->setText(text); }
QString SearchBar::message() const { return Message->text(); }

// Emits even when no search is waiting, so pressing Enter again repeats the search.
void SearchBar::flush()
{
    quiet_.stop();
    emit searchWanted();
}

// Starting a running timer restarts it: edits at 0, 80 and 150 ms give one search at 270 ms.
void SearchBar::changed() { quiet_.start(); }
