#pragma once
#include "search/Search.h"

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;

// The search bar above the Demo List (Ctrl+F, "Find..."): one text box, the field chooser
// (Any, Player, Chat, Map, Server) and, behind "More", the recording date and length filters.
// It only gathers the query: a change of any part starts a short quiet time (DebounceMs)
// after which searchWanted is emitted once, so a word typed fast searches once. Esc asks to
// close. A message line under the filters shows what the window says of the search (how
// many matches, "not a valid search: ...").
class SearchBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchBar(QWidget* parent = nullptr);

    // The quiet time after the last change before the search runs.
    static constexpr int DebounceMs = 120;

    QLineEdit* Text = nullptr;
    QComboBox* FieldBox = nullptr; // Any, Player, Chat, Map, Server (search::Field's order)
    QToolButton* MoreButton = nullptr;
    QWidget* MoreRow = nullptr;
    QCheckBox* SinceBox = nullptr;
    QDateEdit* SinceDate = nullptr;
    QCheckBox* UntilBox = nullptr;
    QDateEdit* UntilDate = nullptr;
    QSpinBox* MinMinutes = nullptr; // 0: no lower bound
    QSpinBox* MaxMinutes = nullptr; // 0: no upper bound
    QLabel* Message = nullptr;

    // The bar's search as it stands: the text in the chosen field, and the filters that are
    // on (dates from the start of the first day to the end of the last, local time).
    search::Query query() const;
    search::Field field() const;
    // Sets the text and the field and searches at once (the player page's link).
    void setSearch(const QString& text, search::Field field);
    void setMessage(const QString& text);
    QString message() const;
    // Runs a waiting search now instead of after the quiet time.
    void flush();
    bool searchPending() const { return quiet_.isActive(); }

signals:
    void searchWanted();
    void closeRequested();

private:
    void changed();
    QTimer quiet_;
};
