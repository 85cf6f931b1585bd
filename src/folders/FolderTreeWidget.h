#pragma once
#include "folders/FolderTreeFile.h"

#include <QTreeWidget>

#include <functional>

// The Virtual Folders tree: entry 0 is ROOT, further top-level entries are main folders,
// children are sub folders. Shows the folder pictures (ROOT, closed, open for the selected
// entry) in big or small size, accepts rows dragged from a list when the owner agrees, and
// hands finished label edits to the owner instead of taking the text itself.
class FolderTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit FolderTreeWidget(QWidget* parent = nullptr);

    // Entry 0 (ROOT), or none when the tree is empty. Pseudo-folders above it do not count.
    QTreeWidgetItem* rootEntry() const
    {
        return topLevelItemCount() > pseudoCount() ? topLevelItem(pseudoCount()) : nullptr;
    }
    bool isRootEntry(const QTreeWidgetItem* item) const { return item && item == rootEntry(); }

    // Pseudo-folders ("Search results", "Duplicates"): top-level entries above ROOT that show
    // rows the window computes. They are no folders: not in toLines, entries or entryCount,
    // never edited, never a drop target, and they have no node file.
    QTreeWidgetItem* addPseudoEntry(const QString& text);
    // The pseudo-folder of that text, or none.
    QTreeWidgetItem* pseudoEntry(const QString& text) const;
    void removePseudoEntry(QTreeWidgetItem* item);
    static bool isPseudoEntry(const QTreeWidgetItem* item);
    int pseudoCount() const;

    // The tree as lines of the tree file, depth-first, and back.
    QList<FolderLine> toLines() const;
    void fromLines(const QList<FolderLine>& lines);
    // Number of entries, ROOT counted.
    int entryCount() const;
    // Every entry in depth-first order.
    QList<QTreeWidgetItem*> entries() const;
    // Adds an entry with the folder pictures and flags (ROOT never editable).
    QTreeWidgetItem* addEntry(QTreeWidgetItem* parent, const QString& text);

    void setBigIcons(bool big);
    bool bigIcons() const { return big_; }
    // Refreshes every entry's picture (ROOT, closed, open for the current entry).
    void updatePictures();

    // Asked while dragging: may these rows from source be dropped on target?
    std::function<bool(QObject* source, QTreeWidgetItem* target)> acceptDrop;
    // Called for a drop that acceptDrop allowed.
    std::function<void(QObject* source, QTreeWidgetItem* target)> dropRows;

signals:
    // Label editing ended with text; the owner decides whether the entry takes it.
    void labelEdited(QTreeWidgetItem* item, const QString& text);
    void refreshPressed();
    void deletePressed();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QTreeWidgetItem* dropTarget(const QPoint& pos, QObject* source) const;
    bool big_ = false;
};
