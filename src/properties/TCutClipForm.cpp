/*
 * Asks for the start and end of a clip and a folder, and hands the answers back through range()
 * and folder(); nothing is cut or written here. Times are held in the two editors as a QTime
 * counted from midnight and turned into milliseconds on the way out. A change to a time or to the
 * folder runs check(), which reads the same two getters, so the state of the Cut button matches
 * what the caller will receive.
 */
#include "properties/TCutClipForm.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <QTimeEdit>

#include <algorithm>

namespace {

QTime timeOf(std::int64_t ms)
{
    // Held to one day less a millisecond, because addMSecs() wraps at midnight: 86,400,000 ms
    // would come out as 00:00.
    return QTime(0, 0).addMSecs(int(std::clamp<std::int64_t>(ms, 0, 86'399'999)));
}

std::int64_t msOf(const QTime& t)
{
    return QTime(0, 0).msecsTo(t);
}

} // namespace

TCutClipForm::TCutClipForm(QWidget* parent, highlights::ClipRange range, std::int64_t lastMs, const QString& folder)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Cut clip"));
    setAttribute(Qt::WA_DeleteOnClose);
    chooseFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Folder of the clip"), start);
    };
    // Minutes and seconds; hours as well for a recording of an hour and more.
    const QString format = lastMs >= 3'600'000 ? QStringLiteral("H:mm:ss") : QStringLiteral("mm:ss");
    auto timeEdit = [&](std::int64_t ms) {
        auto* edit = new QTimeEdit(this);
        edit->setDisplayFormat(format);
        edit->setTimeRange(QTime(0, 0), lastMs > 0 ? timeOf(lastMs) : QTime(23, 59, 59));
        edit->setTime(timeOf(ms));
        // Connected after setTime(), since check() uses both editors, the label and the Cut
        // button, which do not all exist yet.
        connect(edit, &QTimeEdit::timeChanged, this, &TCutClipForm::check);
        return edit;
    };
    FromEdit = timeEdit(range.fromMs);
    ToEdit = timeEdit(range.toMs);
    FolderEdit = new QLineEdit(folder, this);
    BrowseButton = new QPushButton(QStringLiteral("Browse..."), this);
    connect(BrowseButton, &QPushButton::clicked, this, [this] {
        const QString chosen = chooseFolder(FolderEdit->text());
        // An empty answer means the browser was cancelled, and the folder typed so far stays.
        if (!chosen.isEmpty())
            FolderEdit->setText(chosen);
    });
    connect(FolderEdit, &QLineEdit::textChanged, this, &TCutClipForm::check);
    RangeLabel = new QLabel(this);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(FolderEdit, 1);
    folderRow->addWidget(BrowseButton);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&From:"), FromEdit);
    form->addRow(QStringLiteral("&To:"), ToEdit);
    // The row's field is a layout, for which QFormLayout sets no buddy, so the label is made by
    // hand to give its shortcut a target.
    auto* folderLabel = new QLabel(QStringLiteral("F&older:"), this);
    folderLabel->setBuddy(FolderEdit);
    form->addRow(folderLabel, folderRow);
    form->addRow(QString(), RangeLabel);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkButton = buttons->button(QDialogButtonBox::Ok);
    OkButton->setText(QStringLiteral("&Cut"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(380);
    check();
}

highlights::ClipRange TCutClipForm::range() const
{
    return {msOf(FromEdit->time()), msOf(ToEdit->time())};
}

QString TCutClipForm::folder() const
{
    return FolderEdit->text().trimmed();
}

void TCutClipForm::check()
{
    const highlights::ClipRange r = range();
    // Equal times are refused too. An empty folder disables the button while the label still shows
    // the length, rounded to whole seconds: 8400 ms reads "8 s".
    const bool ok = r.toMs > r.fromMs && !folder().isEmpty();
    OkButton->setEnabled(ok);
    RangeLabel->setText(r.toMs > r.fromMs ? QStringLiteral("A clip of %1 s").arg(double(r.toMs - r.fromMs) / 1000.0, 0, 'f', 0)
                                          : QStringLiteral("The end must come after the start."));
}
