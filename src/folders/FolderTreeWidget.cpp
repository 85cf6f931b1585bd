/*
 * Shows the folder tree and converts it to and from flat lines of depth and name. Pseudo-folders
 * are kept together in the first top-level rows; pseudoCount measures that run, and the code that
 * gathers real folders starts behind it. Renaming, the refresh and delete keys and dropped rows
 * are not carried out here but handed to the owner through signals and callbacks. The entries'
 * pictures follow from their kind and the current entry, and are set anew when either changes.
 */
#include "folders/FolderTreeWidget.h"

#include "catalogue/DemoListModel.h"
#include "platform/NativeNames.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QMimeData>
#include <QStyledItemDelegate>

namespace {
// Hands the edited text to the tree's owner instead of writing it into the entry.
class LabelDelegate : public QStyledItemDelegate {
public:
    explicit LabelDelegate(FolderTreeWidget* tree) : QStyledItemDelegate(tree), tree_(tree) {}
    // A name holding bytes that are not UTF-8 is shown in its display form ("Démos").
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the painted text changes; the item keeps the undisplayed form of the name, which
        // toLines returns.
        option->text = platform::displayName(option->text);
    }

    // The entry keeps its old text until the owner, told by labelEdited, changes it, so a refused
    // name needs no undoing. The text is read from the editor's user property, or from "text" if
    // the editor declares none.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        const QByteArray property = editor->metaObject()->userProperty().name();
        const QString text = editor->property(property.isEmpty() ? "text" : property.constData()).toString();
        if (QTreeWidgetItem* item = tree_->itemFromIndex(index))
            emit tree_->labelEdited(item, text);
    }

private:
    FolderTreeWidget* tree_;
};

// Marks a pseudo-folder's entry.
constexpr int PseudoRole = Qt::UserRole + 1;

QIcon folderIcon(const QString& name, bool big)
{
    return QIcon(big ? QStringLiteral(":/icons/%1.png").arg(name) : QStringLiteral(":/icons/%1_16.png").arg(name));
}

// Adds an entry before its children, the order fromLines needs to find each parent. A holding B,
// followed by a second top-level entry C, gives (0, A), (1, B), (0, C).
void collect(QTreeWidgetItem* item, int depth, QList<FolderLine>& lines)
{
    lines.push_back({depth, item->text(0)});
    for (int i = 0; i < item->childCount(); ++i)
        collect(item->child(i), depth + 1, lines);
}

void collectItems(QTreeWidgetItem* item, QList<QTreeWidgetItem*>& out)
{
    out.push_back(item);
    for (int i = 0; i < item->childCount(); ++i)
        collectItems(item->child(i), out);
}
} // namespace

FolderTreeWidget::FolderTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    // The view does not take ownership of a delegate; the tree deletes this one because it is its
    // parent.
    setItemDelegate(new LabelDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setMinimumWidth(30);
    setUniformRowHeights(true);
    // The open folder picture marks the current entry, so it has to move along with it.
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { updatePictures(); });
    setBigIcons(false);
}

QTreeWidgetItem* FolderTreeWidget::addEntry(QTreeWidgetItem* parent, const QString& text)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    // The root entry can be selected and dropped on, but not renamed in place.
    if (!isRootEntry(item))
        f |= Qt::ItemIsEditable;
    item->setFlags(f);
    item->setIcon(0, folderIcon(isRootEntry(item) ? QStringLiteral("folder_root") : QStringLiteral("folder_closed"), big_));
    return item;
}

bool FolderTreeWidget::isPseudoEntry(const QTreeWidgetItem* item)
{
    // A null item and an entry without the mark both give false.
    return item && item->data(0, PseudoRole).toBool();
}

int FolderTreeWidget::pseudoCount() const
{
    int n = 0;
    // Counting stops at the first real folder, so it is right only while no pseudo-folder stands
    // behind one.
    while (n < topLevelItemCount() && isPseudoEntry(topLevelItem(n)))
        ++n;
    return n;
}

QTreeWidgetItem* FolderTreeWidget::pseudoEntry(const QString& text) const
{
    for (int i = 0; i < pseudoCount(); ++i)
        if (topLevelItem(i)->text(0) == text)
            return topLevelItem(i);
    return nullptr;
}

QTreeWidgetItem* FolderTreeWidget::addPseudoEntry(const QString& text)
{
    // A name is held once: asking for it again returns the entry that is already there.
    if (QTreeWidgetItem* existing = pseudoEntry(text))
        return existing;
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, PseudoRole, true);
    // Without the editable and drop flags, the entry can be neither renamed nor offered as a drop
    // target by the view.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
    QFont italic = font();
    italic.setItalic(true);
    item->setFont(0, italic);
    // Inserted behind the last pseudo-folder and before the first real one, which keeps the run
    // that pseudoCount relies on unbroken.
    insertTopLevelItem(pseudoCount(), item);
    updatePictures();
    return item;
}

void FolderTreeWidget::removePseudoEntry(QTreeWidgetItem* item)
{
    // Real folders and null are left alone. Deleting an item also takes it out of the tree.
    if (isPseudoEntry(item))
        delete item;
}

QList<FolderLine> FolderTreeWidget::toLines() const
{
    QList<FolderLine> lines;
    for (int i = pseudoCount(); i < topLevelItemCount(); ++i)
        collect(topLevelItem(i), 0, lines);
    return lines;
}

void FolderTreeWidget::fromLines(const QList<FolderLine>& lines)
{
    clear(); // the pseudo-folders go too: the window adds them again when it needs them
    QList<QTreeWidgetItem*> path; // path[d] = the last entry at depth d
    for (const FolderLine& line : lines) {
        // A depth that skips levels is pulled up to one below the line before. Depths 0, 1, 3
        // become 0, 1, 2, because path holds two entries when the third line arrives; a negative
        // depth becomes 0.
        const int depth = qBound(0, line.depth, int(path.size()));
        // Cutting the path drops the deeper entries of the branch just left, so path.at(depth - 1)
        // is the parent and the new entry lands at index depth.
        path.resize(depth);
        QTreeWidgetItem* item = addEntry(depth == 0 ? nullptr : path.at(depth - 1), line.text);
        path.push_back(item);
    }
    updatePictures();
}

// Lists the real folders depth-first, in the same order as toLines.
QList<QTreeWidgetItem*> FolderTreeWidget::entries() const
{
    QList<QTreeWidgetItem*> out;
    for (int i = pseudoCount(); i < topLevelItemCount(); ++i)
        collectItems(topLevelItem(i), out);
    return out;
}

int FolderTreeWidget::entryCount() const { return int(entries().size()); }

void FolderTreeWidget::setBigIcons(bool big)
{
    big_ = big;
    QFont f = font();
    f.setPointSize(big ? 12 : 8);
    setFont(f);
    setIconSize(big ? QSize(32, 32) : QSize(16, 16));
    setIndentation(big ? 20 : 12);
    // The pictures come from separate files for each size, so the icons must be chosen again and
    // not merely scaled.
    updatePictures();
}

void FolderTreeWidget::updatePictures()
{
    const QTreeWidgetItem* current = currentItem();
    for (QTreeWidgetItem* item : entries()) {
        // The root test comes first, so the root keeps its own picture even when it is current.
        const QString name = isRootEntry(item) ? QStringLiteral("folder_root")
                             : item == current ? QStringLiteral("folder_open")
                                               : QStringLiteral("folder_closed");
        item->setIcon(0, folderIcon(name, big_));
    }
    for (int i = 0; i < pseudoCount(); ++i)
        topLevelItem(i)->setIcon(0, folderIcon(QStringLiteral("folder_search"), big_));
}

// Both hovering and dropping ask here, so the two follow one rule. The result is null over empty
// space, over a pseudo-folder, when no acceptDrop callback is set, or when that callback refuses.
QTreeWidgetItem* FolderTreeWidget::dropTarget(const QPoint& pos, QObject* source) const
{
    QTreeWidgetItem* target = itemAt(pos);
    if (!target || isPseudoEntry(target) || !acceptDrop || !acceptDrop(source, target))
        return nullptr;
    return target;
}

void FolderTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the data format is checked on entering, since the entry under the pointer changes
    // later. Ignoring the event here would keep the move events from arriving at all.
    if (event->mimeData()->hasFormat(QString::fromLatin1(DemoRowsMimeType)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FolderTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(DemoRowsMimeType)) &&
        dropTarget(event->position().toPoint(), event->source())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void FolderTreeWidget::dropEvent(QDropEvent* event)
{
    // The target is looked up again at the drop position, and without a dropRows handler the drop
    // is refused.
    QTreeWidgetItem* target = dropTarget(event->position().toPoint(), event->source());
    if (!target || !dropRows) {
        event->ignore();
        return;
    }
    // The rows leave the source list in the handler; the view must not remove them again.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    dropRows(event->source(), target);
}

void FolderTreeWidget::keyPressEvent(QKeyEvent* event)
{
    // While a name is being edited, or with a modifier held, the keys go to the base class, so
    // Delete does not remove a folder in the middle of a rename.
    if (state() != QAbstractItemView::EditingState && event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_F5) {
            emit refreshPressed();
            return;
        }
        if (event->key() == Qt::Key_Delete) {
            emit deletePressed();
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

void FolderTreeWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // A right click makes the entry under the pointer current, so that commands which follow apply
    // to it; over empty space the current entry stays.
    if (event->button() == Qt::RightButton)
        if (QTreeWidgetItem* item = itemAt(event->position().toPoint()))
            setCurrentItem(item);
    QTreeWidget::mouseReleaseEvent(event);
}
