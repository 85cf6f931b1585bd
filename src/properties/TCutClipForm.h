#pragma once
#include "highlights/Clips.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

// "Cut clip": the range of the clip (from, to: game time as minutes and seconds, within the
// demo) and the folder it is written to (demos/clips by default, or one the user chooses).
class TCutClipForm : public QDialog {
    Q_OBJECT
public:
    // range: the range offered; lastMs: the demo's last snapshot (0 when not known).
    TCutClipForm(QWidget* parent, highlights::ClipRange range, std::int64_t lastMs, const QString& folder);

    highlights::ClipRange range() const;
    QString folder() const;

    // The folder browser (QFileDialog::getExistingDirectory by default; tests answer it).
    std::function<QString(const QString& start)> chooseFolder;

    QTimeEdit* FromEdit = nullptr;
    QTimeEdit* ToEdit = nullptr;
    QLineEdit* FolderEdit = nullptr;
    QPushButton* BrowseButton = nullptr;
    QPushButton* OkButton = nullptr;
    QLabel* RangeLabel = nullptr; // the clip's length, or why it cannot be cut

private:
    void check();
};
